#include "decoder/composite_decoder.h"

#include "decoder/block_kernels.h"
#include "decoder/filter_design.h"
#include "foundation/exception.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int N = CompositeDecoder::blockSize;
constexpr int half = N / 2;

// 256 / 130: code 70 (black) to code 200 (white) spans 256 output steps.
constexpr double levelScale = 1.9692307692307693;
// Moves code 70 to output 0 at unit contrast: 70 x 256 / 130.
constexpr double blackLevel = 137.84615384615387;

// A buffer is only (re)allocated when absent or too small.
void ensureReal(FFTWArray<float>& array, int n)
{
    if (array.count() < n)
        array = FFTWArray<float>::real(n);
}

void ensureComplex(FFTWArray<float>& array, int n)
{
    if (array.count() < n)
        array = FFTWArray<float>::complex(n);
}

void refuseZero(double value, const String& name)
{
    if (value == 0)
        throw Exception(String("The setting ") + name + " must not be 0.");
}

} // namespace

static_assert(block_kernels::blockSize == CompositeDecoder::blockSize &&
              block_kernels::bins == CompositeDecoder::bins &&
              block_kernels::pixels == CompositeDecoder::pixelsPerBlock);

CompositeDecoder::CompositeDecoder(unsigned plannerFlags)
{
    ensureReal(composite_, N);
    ensureReal(chromaA_, N);
    ensureReal(chromaB_, N);
    ensureComplex(spectrum_, bins);
    forward512_ = FFTWPlan<float>::forward(N, composite_, spectrum_, plannerFlags);
    forward256_ = FFTWPlan<float>::forward(half, composite_, spectrum_, plannerFlags);
    inverse512_ = FFTWPlan<float>::inverse(N, spectrum_, composite_, plannerFlags);
    paddedLine_.assign(lineReach(), 0);
}

void CompositeDecoder::setParameters(const DecoderSettings& settings)
{
    refuseZero(settings.lumaBandwidth, "lumaBandwidth");
    refuseZero(settings.chromaBandwidth, "chromaBandwidth");
    if (!(settings.lobes > 0))
        throw Exception("The setting lobes must be greater than 0.");
    if (settings.combFilter < 0 || settings.combFilter > 2)
        throw Exception("The setting combFilter must be 0, 1 or 2.");
    if (settings.blocksPerLine < 1)
        throw Exception("At least one decoding block per line is needed.");

    // The three-line comb decodes the middle line, whose subcarrier is
    // inverted relative to the line the burst was measured after.
    hue_ = static_cast<float>(settings.hue + (settings.combFilter == 2 ? 180.0 : 0.0));
    saturation_ = static_cast<float>(settings.saturation / 100 * levelScale);
    contrast_ = static_cast<float>(settings.contrast / 100 * levelScale);
    brightness_ = static_cast<float>((settings.brightness / 100 * 5 - blackLevel) / 256);
    chromaBandwidth_ = static_cast<float>(settings.chromaBandwidth);
    lumaBandwidth_ = static_cast<float>(settings.lumaBandwidth);
    rollOff_ = static_cast<float>(settings.rollOff);
    lobes_ = static_cast<float>(settings.lobes);
    combMode_ = settings.combFilter;
    blocksPerLine_ = settings.blocksPerLine;
    paddedLine_.assign(lineReach(), 0);
}

std::size_t CompositeDecoder::lineReach() const
{
    // Block b reads 512 samples from 448 x b on, and the comb the same
    // positions up to two lines further on.
    return static_cast<std::size_t>(blocksPerLine_ - 1) * pixelsPerBlock + N +
           static_cast<std::size_t>(lineLength * combMode_);
}

void CompositeDecoder::buildFilters()
{
    k2_ = 2.0f / static_cast<float>(N);
    brightnessOffset_ = brightness_ * 256.0f;
    // The kernels are cut off after `lobes` subcarrier cycles of 4 samples.
    const float reach = 4.0f * lobes_;
    float* const taps = composite_.reals();
    Complex<float>* const spectrum = spectrum_.complexes();

    // Luma: ideal low-pass at lumaBandwidth x the subcarrier frequency, with
    // the contrast and the 1/512 of the unnormalised transform pair folded in.
    const float lumaSum = designLowPassKernel(taps, lumaBandwidth_ / 2.0f, rollOff_, reach);
    forward512_.execute(taps, spectrum);
    const float lumaScale = contrast_ / static_cast<float>(N);
    for (int j = 0; j < bins; ++j)
        lumaResponse_[j] = spectrum[j].real * lumaScale * (1.0f / lumaSum);

    // Chroma: low-pass at chromaBandwidth x a quarter of the subcarrier; the
    // A signal also gets a delay of one sample, because its samples sit at
    // the odd positions of the block.
    const float chromaSum = designLowPassKernel(taps, chromaBandwidth_ / 8.0f, rollOff_, reach);
    forward512_.execute(taps, spectrum);
    for (int l = 0; l < bins; ++l) {
        const float h = spectrum[l].real / chromaSum;
        const float theta = static_cast<float>(-l) * 0.001953125f * 6.2831855f;
        const auto c = static_cast<float>(std::cos(static_cast<double>(theta)));
        const auto s = static_cast<float>(std::sin(static_cast<double>(theta)));
        chromaBResponse_[l] = h;
        chromaAResponse_[l] = {h * c, h * s};
        chromaARe_[l] = h * c;
        chromaAIm_[l] = h * s;
    }
}

void CompositeDecoder::setBurst(const BurstBins& burst)
{
    // Bin q lies at phase (q + 3) mod 4 of the next line's sample grid.
    const auto delta = static_cast<float>(burst[0] - burst[2]);
    const auto alpha = static_cast<float>(burst[1] - burst[3]);
    const auto g = static_cast<float>(2.0 * std::sqrt(static_cast<double>(alpha * alpha + delta * delta)));
    if (g == 0.0f) {
        // No burst, no colour reference: the line decodes without chroma.
        redA_ = redB_ = greenA_ = greenB_ = blueA_ = blueB_ = 0.0f;
        return;
    }

    // The burst phasor, normalised by its amplitude and rotated by the hue
    // plus 123 degrees, puts the I axis where the encoder put its I values.
    const float theta = (hue_ + 123.0f) / 360.0f * 6.2831855f;
    const auto cosTheta = static_cast<float>(std::cos(static_cast<double>(theta)));
    const auto sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float k = saturation_ * contrast_ * k2_;
    const float er = k * (-delta * cosTheta - alpha * sinTheta) / g;
    const float ei = k * (alpha * cosTheta - delta * sinTheta) / g;

    // YIQ to RGB with I = er A - ei B and Q = ei A + er B.
    redA_ = 0.621f * ei + 0.9563f * er;
    redB_ = 0.621f * er - 0.9563f * ei;
    greenA_ = -0.2721f * er - 0.6474f * ei;
    greenB_ = 0.2721f * ei - 0.6474f * er;
    blueA_ = 1.7046f * ei - 1.1069f * er;
    blueB_ = 1.7046f * er + 1.1069f * ei;
}

void CompositeDecoder::decodeLine(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                                  unsigned char* rgb)
{
    const auto reach = static_cast<std::ptrdiff_t>(lineReach());
    const auto size = static_cast<std::ptrdiff_t>(window.size());
    const unsigned char* line = paddedLine_.data();
    if (linePosition >= 0 && linePosition <= size - reach) {
        line = window.data() + linePosition;
    } else {
        // Copy what lies inside the window; the rest stays 0.
        std::fill(paddedLine_.begin(), paddedLine_.end(), 0);
        const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(linePosition, 0, size);
        const std::ptrdiff_t last = std::clamp<std::ptrdiff_t>(linePosition + reach, 0, size);
        if (first < last)
            std::copy(window.begin() + first, window.begin() + last,
                      paddedLine_.begin() + (first - linePosition));
    }
    for (int b = 0; b < blocksPerLine_; ++b) {
        fillBlock(line + pixelsPerBlock * b);
        decodeBlock(rgb + 3 * pixelsPerBlock * b);
    }
}

void CompositeDecoder::fillBlock(const unsigned char* d)
{
    float* const composite = composite_.reals();
    float* const a = chromaA_.reals();
    float* const b = chromaB_.reals();
    switch (combMode_) {
    case 0:
        block_kernels::fillPlain(d, composite, a, b);
        break;
    case 1:
        block_kernels::fillTwoLine(d, d + lineLength, composite, a, b);
        break;
    default:
        block_kernels::fillThreeLine(d, d + lineLength, d + 2 * lineLength, composite, a, b);
        break;
    }
}

void CompositeDecoder::decodeBlock(unsigned char* rgb)
{
    filterChroma(chromaA_.reals(), true);
    filterChroma(chromaB_.reals(), false);
    removeChroma();
    filterLuma();
    convertToRGB(rgb);
}

void CompositeDecoder::filterChroma(float* buffer, bool delayed)
{
    // Forward at 256 points, extended to the 257 bins of the samples
    // interleaved with zeros, filtered, inverse at 512 points: the chroma at
    // every sample position (A delayed by one sample onto its positions).
    Complex<float>* const spectrum = spectrum_.complexes();
    forward256_.execute(buffer, spectrum);
    if (delayed)
        block_kernels::extendAndFilter(&spectrum->real, chromaARe_.data(), chromaAIm_.data());
    else
        block_kernels::extendAndFilter(&spectrum->real, chromaBResponse_.data());
    inverse512_.execute(spectrum, buffer);
}

void CompositeDecoder::removeChroma()
{
    // What is left of the composite is luma.
    block_kernels::removeChroma(composite_.reals(), chromaA_.reals(), chromaB_.reals(), k2_);
}

void CompositeDecoder::filterLuma()
{
    float* const composite = composite_.reals();
    Complex<float>* const spectrum = spectrum_.complexes();
    forward512_.execute(composite, spectrum);
    block_kernels::filter(&spectrum->real, lumaResponse_.data());
    inverse512_.execute(spectrum, composite);
}

void CompositeDecoder::convertToRGB(unsigned char* rgb)
{
    block_kernels::packPixels(composite_.reals() + outputStart, chromaA_.reals() + outputStart,
                              chromaB_.reals() + outputStart, brightnessOffset_,
                              {redA_, redB_, greenA_, greenB_, blueA_, blueB_}, packedPixels_.data());
    block_kernels::storePixels(packedPixels_.data(), rgb);
}
