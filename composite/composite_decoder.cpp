#include "composite/composite_decoder.h"

#include "composite/filter_design.h"
#include "composite/sample_source.h"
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

} // namespace

static_assert(block_kernels::blockSize == CompositeDecoder::blockSize && block_kernels::bins == CompositeDecoder::bins
              && block_kernels::pixels == CompositeDecoder::pixelsPerBlock);

CompositeDecoder::CompositeDecoder(unsigned plannerFlags)
{
    allocateBuffers();
    _forward512 = FFTWPlan<float>::forward(N, _composite, _spectrum, plannerFlags);
    _forward256 = FFTWPlan<float>::forward(half, _composite, _spectrum, plannerFlags);
    _inverse512 = FFTWPlan<float>::inverse(N, _spectrum, _composite, plannerFlags);
    _transforms = {_forward512.transform(), _forward256.transform(), _inverse512.transform()};
}

CompositeDecoder::CompositeDecoder(const Transforms& transforms) : _transforms(transforms)
{
    allocateBuffers();
    // Every buffer comes from FFTW's allocator, as the planned ones did; a
    // different alignment would make the plans' vector code fault.
    for (const FFTWTransform* transform : {&transforms.forward512, &transforms.forward256, &transforms.inverse512})
        for (const FFTWArray<float>* array : {&_composite, &_chromaA, &_chromaB, &_spectrum})
            if (fftwAlignmentOf(array->reals()) != transform->alignment())
                throw Exception("The decoder's buffers are not aligned as its transforms were planned.");
}

void CompositeDecoder::allocateBuffers()
{
    ensureReal(_composite, N);
    ensureReal(_chromaA, N);
    ensureReal(_chromaB, N);
    ensureComplex(_spectrum, bins);
    _paddedLine.assign(lineReach(), 0);
    _paddedFrameBefore.assign(lineReach(), 0);
}

void CompositeDecoder::setParameters(const DecoderSettings& settings)
{
    if (settings.blocksPerLine < 1)
        throw Exception("At least one decoding block per line is needed.");

    // The three-line combs decode the middle line, whose subcarrier is
    // inverted relative to the line the burst was measured after.
    _hue = static_cast<float>(settings.hue + (settings.combFilter >= 2 ? 180.0 : 0.0));
    _saturation = static_cast<float>(settings.saturation / 100 * levelScale);
    _contrast = static_cast<float>(settings.contrast / 100 * levelScale);
    _brightness = static_cast<float>((settings.brightness / 100 * 5 - blackLevel) / 256);
    _chromaBandwidth = static_cast<float>(settings.chromaBandwidth);
    _lumaBandwidth = static_cast<float>(settings.lumaBandwidth);
    _rollOff = static_cast<float>(settings.rollOff);
    _lobes = static_cast<float>(settings.lobes);
    _combMode = settings.combFilter;
    _blocksPerLine = settings.blocksPerLine;
    _paddedLine.assign(lineReach(), 0);
    _paddedFrameBefore.assign(lineReach(), 0);
}

std::size_t CompositeDecoder::lineReach() const
{
    // Block b reads 512 samples from 448 x b on, and the comb the same
    // positions up to two lines further on; the motion-adaptive comb reads
    // the middle line a few samples beyond the block.
    return static_cast<std::size_t>(_blocksPerLine - 1) * pixelsPerBlock + N
        + static_cast<std::size_t>(lineLength * std::min(_combMode, 2));
}

void CompositeDecoder::buildFilters()
{
    _k2 = 2.0f / static_cast<float>(N);
    _brightnessOffset = _brightness * 256.0f;
    // The kernels are cut off after `lobes` subcarrier cycles of 4 samples.
    const float reach = 4.0f * _lobes;
    float* const taps = _composite.reals();
    Complex<float>* const spectrum = _spectrum.complexes();

    // Luma: ideal low-pass at lumaBandwidth x the subcarrier frequency, with
    // the contrast and the 1/512 of the unnormalised transform pair folded in.
    const float lumaSum = designLowPassKernel(taps, _lumaBandwidth / 2.0f, _rollOff, reach);
    _transforms.forward512.execute(taps, spectrum);
    const float lumaScale = _contrast / static_cast<float>(N);
    for (int j = 0; j < bins; ++j)
        _lumaResponse[j] = spectrum[j].real * lumaScale * (1.0f / lumaSum);

    // Chroma: low-pass at chromaBandwidth x a quarter of the subcarrier; the
    // A signal also gets a delay of one sample, because its samples sit at
    // the odd positions of the block.
    const float chromaSum = designChromaKernel(taps, _chromaBandwidth / 8.0f, _rollOff, reach);
    _transforms.forward512.execute(taps, spectrum);
    for (int l = 0; l < bins; ++l) {
        const float h = spectrum[l].real / chromaSum;
        const float theta = static_cast<float>(-l) * 0.001953125f * 6.2831855f;
        const auto c = static_cast<float>(std::cos(static_cast<double>(theta)));
        const auto s = static_cast<float>(std::sin(static_cast<double>(theta)));
        _chromaBResponse[l] = h;
        _chromaAResponse[l] = {h * c, h * s};
        _chromaARe[l] = h * c;
        _chromaAIm[l] = h * s;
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
        _redA = _redB = _greenA = _greenB = _blueA = _blueB = 0.0f;
        return;
    }

    // The burst phasor, normalised by its amplitude and rotated by the hue
    // plus 123 degrees, puts the I axis where the encoder put its I values.
    const float theta = (_hue + 123.0f) / 360.0f * 6.2831855f;
    const auto cosTheta = static_cast<float>(std::cos(static_cast<double>(theta)));
    const auto sinTheta = static_cast<float>(std::sin(static_cast<double>(theta)));
    const float k = _saturation * _contrast * _k2;
    const float er = k * (-delta * cosTheta - alpha * sinTheta) / g;
    const float ei = k * (alpha * cosTheta - delta * sinTheta) / g;

    // YIQ to RGB with I = er A - ei B and Q = ei A + er B.
    _redA = 0.621f * ei + 0.9563f * er;
    _redB = 0.621f * er - 0.9563f * ei;
    _greenA = -0.2721f * er - 0.6474f * ei;
    _greenB = 0.2721f * ei - 0.6474f * er;
    _blueA = 1.7046f * ei - 1.1069f * er;
    _blueB = 1.7046f * er + 1.1069f * ei;
}

void CompositeDecoder::decodeLine(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                                  unsigned char* rgb, std::span<const unsigned char> chroma)
{
    decodeLine(window, linePosition, {}, 0, rgb, chroma);
}

void CompositeDecoder::decodeLine(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                                  std::span<const unsigned char> frameBefore, std::ptrdiff_t frameBeforePosition,
                                  unsigned char* rgb, std::span<const unsigned char> chroma)
{
    const unsigned char* line = lineSamples(window, linePosition, _paddedLine, 0);
    if (!chroma.empty()) {
        // A pair's chroma is its own: nothing is separated, and no frame
        // before is needed.
        _paddedChroma.resize(_paddedLine.size());
        const unsigned char* lineChroma = lineSamples(chroma, linePosition, _paddedChroma, SampleSource::chromaZero);
        for (int b = 0; b < _blocksPerLine; ++b) {
            fillPairBlock(line + pixelsPerBlock * b, lineChroma + pixelsPerBlock * b);
            decodeBlock(rgb + 3 * pixelsPerBlock * b, false);
        }
        return;
    }
    const unsigned char* before = _combMode == 3 && !frameBefore.empty()
        ? lineSamples(frameBefore, frameBeforePosition, _paddedFrameBefore, 0)
        : nullptr;
    for (int b = 0; b < _blocksPerLine; ++b) {
        fillBlock(line + pixelsPerBlock * b, before ? before + pixelsPerBlock * b : nullptr);
        decodeBlock(rgb + 3 * pixelsPerBlock * b, true);
    }
}

// The line's samples in the window, or, for a line that reaches outside it,
// a copy of what lies inside with `outside` elsewhere.
const unsigned char* CompositeDecoder::lineSamples(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                                                   std::vector<unsigned char>& padded, unsigned char outside)
{
    const auto reach = static_cast<std::ptrdiff_t>(lineReach());
    const auto size = static_cast<std::ptrdiff_t>(window.size());
    if (linePosition >= 0 && linePosition <= size - reach)
        return window.data() + linePosition;
    std::fill(padded.begin(), padded.end(), outside);
    const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(linePosition, 0, size);
    const std::ptrdiff_t last = std::clamp<std::ptrdiff_t>(linePosition + reach, 0, size);
    if (first < last)
        std::copy(window.begin() + first, window.begin() + last, padded.begin() + (first - linePosition));
    return padded.data();
}

void CompositeDecoder::fillBlock(const unsigned char* d, const unsigned char* frameBefore)
{
    float* const composite = _composite.reals();
    float* const a = _chromaA.reals();
    float* const b = _chromaB.reals();
    _blended = false;
    switch (_combMode) {
    case 0:
        _kernels.fillPlain(d, composite, a, b);
        break;
    case 1:
        _kernels.fillTwoLine(d, d + lineLength, composite, a, b);
        break;
    case 3:
        if (frameBefore) {
            _kernels.fillThreeDimensional(d, d + lineLength, d + 2 * lineLength, frameBefore + lineLength, composite, a,
                                          b, _moving.data());
            _blended = true;
            break;
        }
        [[fallthrough]];
    default:
        _kernels.fillThreeLine(d, d + lineLength, d + 2 * lineLength, composite, a, b);
        break;
    }
}

// A pair's block: the luma as it is (scaled as the comb scales it), the
// chroma signal from the chroma samples about their zero, combed alike.
void CompositeDecoder::fillPairBlock(const unsigned char* y, const unsigned char* c)
{
    float* const composite = _composite.reals();
    float* const a = _chromaA.reals();
    float* const b = _chromaB.reals();
    const auto chroma = [&](int j) {
        const int here = c[j] - SampleSource::chromaZero;
        switch (_combMode) {
        case 0:
            return here;
        case 1:
            return here - (c[j + lineLength] - SampleSource::chromaZero);
        default:
            return 2 * (c[j + lineLength] - SampleSource::chromaZero) - here
                - (c[j + 2 * lineLength] - SampleSource::chromaZero);
        }
    };
    for (int j = 0; j < blockSize; ++j)
        composite[j] = _combMode == 0 ? static_cast<float>(y[j])
            : _combMode == 1          ? 2.0f * static_cast<float>(y[j])
                                      : 4.0f * static_cast<float>(y[j + lineLength]);
    for (int k = 0; k < blockSize / 4; ++k) {
        a[2 * k] = static_cast<float>(-chroma(4 * k + 1));
        a[2 * k + 1] = static_cast<float>(chroma(4 * k + 3));
        b[2 * k] = static_cast<float>(chroma(4 * k));
        b[2 * k + 1] = static_cast<float>(-chroma(4 * k + 2));
    }
}

void CompositeDecoder::decodeBlock(unsigned char* rgb, bool separate)
{
    filterChroma(_chromaA.reals(), true);
    filterChroma(_chromaB.reals(), false);
    // A composite signal's luma is what remains without the chroma; a pair's
    // luma carries none.
    if (separate)
        removeChroma();
    filterLuma();
    convertToRGB(rgb);
}

void CompositeDecoder::filterChroma(float* buffer, bool delayed)
{
    // Forward at 256 points, extended to the 257 bins of the samples
    // interleaved with zeros, filtered, inverse at 512 points: the chroma at
    // every sample position (A delayed by one sample onto its positions).
    Complex<float>* const spectrum = _spectrum.complexes();
    _transforms.forward256.execute(buffer, spectrum);
    if (delayed)
        _kernels.extendAndFilter(&spectrum->real, _chromaARe.data(), _chromaAIm.data());
    else
        _kernels.extendAndFilterReal(&spectrum->real, _chromaBResponse.data());
    _transforms.inverse512.execute(spectrum, buffer);
}

void CompositeDecoder::removeChroma()
{
    // What is left of the composite is luma.
    if (_blended)
        _kernels.removeChromaWhereMoving(_composite.reals(), _chromaA.reals(), _chromaB.reals(), _k2, _moving.data());
    else
        _kernels.removeChroma(_composite.reals(), _chromaA.reals(), _chromaB.reals(), _k2);
}

void CompositeDecoder::filterLuma()
{
    float* const composite = _composite.reals();
    Complex<float>* const spectrum = _spectrum.complexes();
    _transforms.forward512.execute(composite, spectrum);
    _kernels.filter(&spectrum->real, _lumaResponse.data());
    _transforms.inverse512.execute(spectrum, composite);
}

void CompositeDecoder::convertToRGB(unsigned char* rgb)
{
    _kernels.packPixels(_composite.reals() + outputStart, _chromaA.reals() + outputStart,
                        _chromaB.reals() + outputStart, _brightnessOffset,
                        {_redA, _redB, _greenA, _greenB, _blueA, _blueB}, _packedPixels.data());
    block_kernels::storePixels(_packedPixels.data(), rgb);
}
