#include "composite/composite_decoder.h"

#include "composite/filter_design.h"
#include "encoded_signal.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

using encoded_signal::Picture;
using encoded_signal::RGB;

namespace {

constexpr int pixels = 2 * CompositeDecoder::pixelsPerBlock;

// A line of picture content, decoded as the reader presents it on a steady
// signal: the line position lies 9 samples before x = 0, and the burst comes
// from the end of the line before.
std::vector<unsigned char> decodePictureLine(CompositeDecoder& decoder, const Picture& picture, int frameLine)
{
    const int64_t start = int64_t{910} * frameLine - 9;
    const std::vector<unsigned char> burst = encoded_signal::samples(picture, start - 910 + 873, 4);
    decoder.setBurst({burst[0], burst[1], burst[2], burst[3]});
    const std::vector<unsigned char> line = encoded_signal::samples(picture, start, 4000);
    std::vector<unsigned char> rgb(3 * pixels);
    decoder.decodeLine(line, 0, rgb.data());
    return rgb;
}

// The same for the motion-adaptive comb, given the picture one frame
// earlier (none: the first frame).
std::vector<unsigned char> decodePictureLine(CompositeDecoder& decoder, const Picture& picture,
                                             const Picture* frameBefore, int frameLine)
{
    const int64_t start = int64_t{910} * frameLine - 9;
    const std::vector<unsigned char> burst = encoded_signal::samples(picture, start - 910 + 873, 4);
    decoder.setBurst({burst[0], burst[1], burst[2], burst[3]});
    const std::vector<unsigned char> line = encoded_signal::samples(picture, start, 4000);
    std::vector<unsigned char> before;
    if (frameBefore)
        before = encoded_signal::samples(*frameBefore, start - composite::samplesPerFrame, 4000);
    std::vector<unsigned char> rgb(3 * pixels);
    decoder.decodeLine(line, 0, before, 0, rgb.data());
    return rgb;
}

std::vector<unsigned char> decodeFlat(CompositeDecoder& decoder, unsigned char level)
{
    const std::vector<unsigned char> line(4000, level);
    std::vector<unsigned char> rgb(3 * pixels);
    decoder.decodeLine(line, 0, rgb.data());
    return rgb;
}

// The level a picture level v (0..255) decodes to: the encoder puts v at
// 7.5 + 92.5 v / 255 IRE, 1.4 codes per IRE above code 60, and the decoder's
// scale puts code 70 at 0 and code 200 at 256.
double decodedLevel(unsigned char v)
{
    const double level = ((v / 255.0 * 92.5 + 7.5) * 1.4 - 10) * 256 / 130;
    return std::clamp(level, 0.0, 255.0);
}

// Mean of one channel over the four pixels of a subcarrier cycle from x on:
// the chroma low-pass leaves a small fringe of that period on flat areas.
double cycleMean(const std::vector<unsigned char>& rgb, int x, int channel)
{
    double sum = 0;
    for (int i = x; i < x + 4; ++i)
        sum += rgb[3 * i + channel];
    return sum / 4;
}

class CompositeDecoderTest : public ::testing::Test
{
protected:
    CompositeDecoder& configured(const DecoderSettings& settings = {})
    {
        decoder.setParameters(settings);
        decoder.buildFilters();
        decoder.setBurst(initialBurst);
        return decoder;
    }

    CompositeDecoder decoder{fftwEstimate};
};

} // namespace

TEST(FilterDesign, KernelHasFourTapsPerLobeEachSide)
{
    std::array<float, 512> taps{};
    for (float bandwidth : {0.5f, 0.125f}) {
        designLowPassKernel(taps.data(), bandwidth, 0.0f, 16.0f);
        int nonZero = 0;
        for (int i = 0; i < 512; ++i) {
            const bool inReach = i <= 16 || i >= 512 - 16;
            EXPECT_EQ(taps[i] != 0.0f, inReach) << bandwidth << " " << i;
            nonZero += taps[i] != 0.0f;
        }
        EXPECT_EQ(nonZero, 33);
    }
}

TEST(FilterDesign, FullLengthKernelCountsTheMiddleTapTwice)
{
    std::array<float, 512> taps{};
    const float sum = designLowPassKernel(taps.data(), 0.9f / 8, 0.0f, 4.0f * 64);
    ASSERT_NE(taps[256], 0.0f);
    double stored = 0;
    for (float tap : taps)
        stored += tap;
    EXPECT_NEAR(stored, sum - taps[256], 1e-5 * std::fabs(sum));
}

TEST_F(CompositeDecoderTest, ResponsesHaveUnitGainAtDC)
{
    struct Case
    {
        double lobes, bandwidth, rollOff, contrast;
    };
    for (const Case c : {Case{4, 1, 0, 100}, Case{2, 0.5, 1, 50}, Case{63, 1.3, 0.5, 120}}) {
        DecoderSettings settings;
        settings.lobes = c.lobes;
        settings.chromaBandwidth = settings.lumaBandwidth = c.bandwidth;
        settings.rollOff = c.rollOff;
        settings.contrast = c.contrast;
        configured(settings);
        const float contrastFactor = static_cast<float>(c.contrast / 100 * 256 / 130);
        EXPECT_NEAR(decoder.chromaBResponse()[0], 1.0f, 2e-6f) << c.lobes;
        EXPECT_NEAR(decoder.chromaAResponse()[0].real, 1.0f, 2e-6f);
        EXPECT_EQ(decoder.chromaAResponse()[0].imag, 0.0f);
        EXPECT_NEAR(decoder.lumaResponse()[0], contrastFactor / 512, 2e-6f * contrastFactor / 512);
    }
}

// A flat level reaches the chroma signals at the subcarrier frequency (bin
// 128) and a flat colour's chroma, on every other sample, at twice it (bin
// 256): the chroma response lets neither through, whatever the kernel.
TEST_F(CompositeDecoderTest, ChromaResponseStopsTheSubcarrierAndTwiceIt)
{
    struct Case
    {
        double lobes, bandwidth, rollOff;
    };
    for (const Case c : {Case{4, 1, 0}, Case{2, 1, 0}, Case{8, 1, 0}, Case{4, 1, 1}, Case{0.1, 1, 0}, Case{64, 0.9, 0},
                         Case{3.3, 2.5, 0.5}, Case{4, -1, 0}}) {
        DecoderSettings settings;
        settings.lobes = c.lobes;
        settings.chromaBandwidth = c.bandwidth;
        settings.rollOff = c.rollOff;
        configured(settings);
        EXPECT_NEAR(decoder.chromaBResponse()[128], 0.0f, 1e-6f) << c.lobes << " " << c.bandwidth;
        EXPECT_NEAR(decoder.chromaBResponse()[256], 0.0f, 1e-6f) << c.lobes << " " << c.bandwidth;
        EXPECT_GT(decoder.chromaBResponse()[0], 0.99f) << c.lobes << " " << c.bandwidth;
    }
}

TEST_F(CompositeDecoderTest, FullLengthKernelsFallBelowUnitGain)
{
    DecoderSettings settings;
    settings.lobes = 64;
    settings.chromaBandwidth = 0.9;
    configured(settings);
    EXPECT_LT(decoder.chromaBResponse()[0], 1.0f - 1e-4f);
}

TEST_F(CompositeDecoderTest, ChromaAResponseIsDelayedByOneSample)
{
    configured();
    for (int l : {1, 64, 128, 256}) {
        const Complex<float> a = decoder.chromaAResponse()[l];
        const float b = decoder.chromaBResponse()[l];
        const double angle = -2 * M_PI * l / 512;
        EXPECT_NEAR(a.real, b * std::cos(angle), 1e-6) << l;
        EXPECT_NEAR(a.imag, b * std::sin(angle), 1e-6) << l;
    }
}

// The program refuses zero bandwidths; negative ones are accepted.
TEST_F(CompositeDecoderTest, NegativeBandwidthsMakeTheFiltersOfPositiveOnes)
{
    DecoderSettings negative;
    negative.lumaBandwidth = -1;
    negative.chromaBandwidth = -1;
    configured(negative);
    const std::array<float, CompositeDecoder::bins> luma = decoder.lumaResponse();
    configured();
    EXPECT_EQ(luma, decoder.lumaResponse());
}

TEST_F(CompositeDecoderTest, BlankingDecodesToBlack)
{
    // Code 60 lies below black (70): about -19.7 before clamping.
    const std::vector<unsigned char> rgb = decodeFlat(configured(), 60);
    for (unsigned char value : rgb)
        ASSERT_EQ(value, 0);
}

TEST_F(CompositeDecoderTest, WhiteLevelDecodesAtFullScale)
{
    // Code 200 is the white reference: 256 before clamping, in every sample.
    const std::vector<unsigned char> rgb = decodeFlat(configured(), 200);
    for (unsigned char value : rgb)
        ASSERT_EQ(value, 255);
}

TEST_F(CompositeDecoderTest, CombModesScaleTheSignal)
{
    // A flat line has no chroma in the comb modes, so luma is exactly
    // mode factor x code x 256/130 - 137.85: 98.46 in both cases below.
    struct Case
    {
        int mode;
        unsigned char level;
    };
    for (const Case c : {Case{1, 60}, Case{2, 30}}) {
        DecoderSettings settings;
        settings.combFilter = c.mode;
        const std::vector<unsigned char> rgb = decodeFlat(configured(settings), c.level);
        for (unsigned char value : rgb)
            ASSERT_EQ(value, 98) << c.mode;
    }
}

TEST_F(CompositeDecoderTest, GreyDecodesWithoutChroma)
{
    for (unsigned char grey : {40, 128, 220}) {
        const std::vector<unsigned char> rgb =
            decodePictureLine(configured(), encoded_signal::flat({grey, grey, grey}), 100);
        // Decoded pixel x shows picture column x + 23; the filters spread the picture's edges by 16.
        for (int x = 8; x < 720; x += 4) {
            const double red = cycleMean(rgb, x, 0);
            EXPECT_NEAR(cycleMean(rgb, x, 1), red, 0.5) << int(grey) << " " << x;
            EXPECT_NEAR(cycleMean(rgb, x, 2), red, 0.5) << int(grey) << " " << x;
            // Within the rounding of a code (2 levels) and the truncation.
            EXPECT_NEAR(red, decodedLevel(grey) - 0.5, 1.5) << int(grey) << " " << x;
        }
    }
}

TEST_F(CompositeDecoderTest, ColoursComeBackWithTheirHue)
{
    // Both line parities: the burst after an odd and after an even line.
    for (int frameLine : {100, 101})
        for (RGB colour : {RGB{180, 60, 60}, RGB{60, 180, 60}, RGB{60, 60, 180}, RGB{200, 200, 40}, RGB{40, 160, 200},
                           RGB{160, 40, 160}}) {
            const std::vector<unsigned char> rgb =
                decodePictureLine(configured(), encoded_signal::flat(colour), frameLine);
            for (int x = 40; x < 700; x += 60) {
                EXPECT_NEAR(cycleMean(rgb, x, 0), decodedLevel(colour.r), 5.0) << frameLine << " " << x;
                EXPECT_NEAR(cycleMean(rgb, x, 1), decodedLevel(colour.g), 5.0) << frameLine << " " << x;
                EXPECT_NEAR(cycleMean(rgb, x, 2), decodedLevel(colour.b), 5.0) << frameLine << " " << x;
            }
        }
}

TEST_F(CompositeDecoderTest, HueRotatesTheColour)
{
    // 180 degrees of hue turn a colour towards its complement about grey.
    DecoderSettings settings;
    settings.hue = 180;
    const RGB colour{150, 90, 90};
    const std::vector<unsigned char> rgb = decodePictureLine(configured(settings), encoded_signal::flat(colour), 100);
    EXPECT_LT(cycleMean(rgb, 300, 0), cycleMean(rgb, 300, 1) - 40);
    EXPECT_LT(cycleMean(rgb, 300, 0), cycleMean(rgb, 300, 2) - 40);
}

TEST_F(CompositeDecoderTest, WithoutSaturationOrBurstDecodesLumaOnly)
{
    const Picture picture = [](int, int column) { return column < 300 ? RGB{200, 40, 40} : RGB{30, 90, 220}; };
    DecoderSettings noSaturation;
    noSaturation.saturation = 0;
    const std::vector<unsigned char> grey = decodePictureLine(configured(noSaturation), picture, 100);
    for (int x = 0; x < pixels; ++x) {
        ASSERT_EQ(grey[3 * x], grey[3 * x + 1]) << x;
        ASSERT_EQ(grey[3 * x], grey[3 * x + 2]) << x;
    }

    // A burst of zero amplitude: no colour reference, so no chroma either.
    configured();
    const std::vector<unsigned char> line = encoded_signal::samples(picture, 910 * 100 - 9, 4000);
    std::vector<unsigned char> rgb(3 * pixels);
    decoder.setBurst({60, 60, 60, 60});
    decoder.decodeLine(line, 0, rgb.data());
    EXPECT_EQ(rgb, grey);
}

TEST_F(CompositeDecoderTest, CombFiltersDecodeTheirLine)
{
    // The two-line comb shows the line itself, the three-line comb the line
    // 910 samples on. The contrast undoes the comb's factor in luma and chroma.
    struct Case
    {
        int mode;
        double contrast;
        int shownLine;
    };
    for (const Case c : {Case{1, 50, 100}, Case{2, 25, 101}}) {
        DecoderSettings settings;
        settings.combFilter = c.mode;
        settings.contrast = c.contrast;
        configured(settings);

        // Frame line l carries row 2l + 1: a grey level per line, 60 apart
        // (the encoder's white lies 3 IRE above the decoder's, hence the margin).
        const Picture greys = [](int row, int) {
            const unsigned char level = static_cast<unsigned char>(80 + 30 * (row - 201));
            return RGB{level, level, level};
        };
        const double shownGrey = 80 + 60 * (c.shownLine - 100);
        std::vector<unsigned char> rgb = decodePictureLine(decoder, greys, 100);
        for (int x = 40; x < 700; x += 60)
            for (int channel = 0; channel < 3; ++channel)
                EXPECT_NEAR(cycleMean(rgb, x, channel), shownGrey, 8.0) << c.mode << " " << x;

        // A colour over several lines keeps its hue (the three-line comb
        // turns the hue by 180 degrees for the inverted subcarrier of the
        // middle line).
        const RGB colour{190, 70, 120};
        rgb = decodePictureLine(decoder, encoded_signal::flat(colour), 100);
        for (int x = 40; x < 700; x += 60) {
            EXPECT_NEAR(cycleMean(rgb, x, 0), colour.r, 5.0) << c.mode << " " << x;
            EXPECT_NEAR(cycleMean(rgb, x, 1), colour.g, 5.0) << c.mode << " " << x;
            EXPECT_NEAR(cycleMean(rgb, x, 2), colour.b, 5.0) << c.mode << " " << x;
        }
    }
}

TEST_F(CompositeDecoderTest, ReadsOutsideTheWindowAsZero)
{
    const std::vector<unsigned char> window =
        encoded_signal::samples(encoded_signal::flat({120, 200, 60}), 910 * 100 - 9, 5000);
    const auto size = static_cast<std::ptrdiff_t>(window.size());
    for (int mode : {0, 2}) {
        DecoderSettings settings;
        settings.combFilter = mode;
        settings.blocksPerLine = 3;
        configured(settings);
        const auto reach = static_cast<std::ptrdiff_t>(decoder.lineReach());
        for (std::ptrdiff_t position : {std::ptrdiff_t{-700}, size - reach + 1, size - 700, size, size + 10, -reach}) {
            std::vector<unsigned char> padded(static_cast<std::size_t>(reach), 0);
            for (std::ptrdiff_t j = 0; j < reach; ++j)
                if (position + j >= 0 && position + j < size)
                    padded[static_cast<std::size_t>(j)] = window[static_cast<std::size_t>(position + j)];
            std::vector<unsigned char> expected(3 * 3 * 448), actual(3 * 3 * 448);
            decoder.decodeLine(padded, 0, expected.data());
            decoder.decodeLine(window, position, actual.data());
            EXPECT_EQ(actual, expected) << mode << " " << position;
        }
    }
}

// A flat field decodes flat in every comb mode and at any length and window
// of the kernels: no pattern of the subcarrier's period or of every other
// sample, and the same mean whatever the filters. Grey comes back at its
// level within 0.5 % of full scale; colours within 1.2 %: at saturation 100
// the decoder's chroma gain is 128/130 of its luma gain, and the burst and
// the four chroma phases are whole codes.
TEST_F(CompositeDecoderTest, FlatFieldsDecodeFlat)
{
    struct Case
    {
        int mode;
        double contrast, lobes, rollOff;
    };
    const Case cases[] = {{0, 100, 4, 0}, {1, 50, 4, 0},  {2, 25, 4, 0},  {3, 25, 4, 0},
                          {0, 100, 2, 0}, {0, 100, 8, 0}, {0, 100, 4, 1}, {0, 100, 0.1, 0}};
    const RGB colours[] = {{189, 189, 189}, {191, 0, 0}, {0, 191, 0}, {0, 0, 191}, {255, 255, 255}};
    double firstMeans[std::size(colours)][3];
    for (const Case& c : cases) {
        DecoderSettings settings;
        settings.combFilter = c.mode;
        settings.contrast = c.contrast;
        settings.lobes = c.lobes;
        settings.rollOff = c.rollOff;
        configured(settings);
        for (std::size_t k = 0; k < std::size(colours); ++k) {
            const RGB colour = colours[k];
            const Picture picture = encoded_signal::flat(colour);
            const unsigned char levels[3] = {colour.r, colour.g, colour.b};
            for (int channel = 0; channel < 3; ++channel) {
                // Both line parities; pixel x shows picture column x + 23, and the
                // picture's edges ring as far as the kernels reach (32 samples).
                double sum = 0, squares = 0;
                int count = 0;
                for (int frameLine = 100; frameLine < 104; ++frameLine) {
                    const std::vector<unsigned char> rgb =
                        decodePictureLine(decoder, picture, c.mode == 3 ? &picture : nullptr, frameLine);
                    for (int x = 16; x < 744 - 40; ++x) {
                        const double value = rgb[3 * x + channel];
                        sum += value;
                        squares += value * value;
                        ++count;
                    }
                }
                const double mean = sum / count;
                const double deviation = std::sqrt(std::max(0.0, squares / count - mean * mean));
                // The encoder codes white and black at the decoder's white
                // and black, so the round trip gives back the source level.
                const double expected = levels[channel];
                const std::string where = "mode " + std::to_string(c.mode) + " lobes " + std::to_string(c.lobes)
                    + " rollOff " + std::to_string(c.rollOff) + " colour " + std::to_string(colour.r) + ","
                    + std::to_string(colour.g) + "," + std::to_string(colour.b) + " channel " + std::to_string(channel);
                EXPECT_LT(deviation, 0.5) << where;
                const bool grey = colour.r == colour.g && colour.g == colour.b;
                EXPECT_NEAR(mean, expected, (grey ? 0.005 : 0.012) * 255) << where;
                if (&c == cases)
                    firstMeans[k][channel] = mean;
                EXPECT_NEAR(mean, firstMeans[k][channel], 0.005 * std::max(expected, 100.0)) << where;
            }
        }
    }
}

// The motion-adaptive comb: a still picture separates against the frame
// before, which keeps colours that change from line to line apart where the
// three-line comb mixes them; where the luma changed, and in the first
// frame, it decodes as the three-line comb does.
TEST_F(CompositeDecoderTest, MotionAdaptiveCombSeparatesStillPicturesAgainstTheFrameBefore)
{
    // Frame line l carries row 2l + 1; rows alternate in pairs between two
    // colours of equal luma, so that every field line differs from both of
    // its neighbours in chroma only.
    const Picture stripes = [](int row, int) { return (row / 2) % 2 ? RGB{190, 70, 120} : RGB{70, 130, 160}; };
    const Picture dark = encoded_signal::flat({20, 20, 20});
    DecoderSettings settings;
    settings.combFilter = 2;
    settings.contrast = 25;
    const std::vector<unsigned char> threeLine = decodePictureLine(configured(settings), stripes, nullptr, 100);
    settings.combFilter = 3;
    configured(settings);
    EXPECT_EQ(decodePictureLine(decoder, stripes, nullptr, 100), threeLine);
    // The blanking stands still: only the picture, beyond the filters'
    // reach from its edges, decodes as with the three-line comb.
    const std::vector<unsigned char> moving = decodePictureLine(decoder, stripes, &dark, 100);
    for (int i = 3 * 40; i < 3 * 700; ++i)
        ASSERT_EQ(moving[i], threeLine[i]) << i / 3;

    // The decoded line is frame line 101: row 203, the first colour.
    const std::vector<unsigned char> still = decodePictureLine(decoder, stripes, &stripes, 100);
    const RGB shown{190, 70, 120};
    for (int x = 40; x < 700; x += 60) {
        EXPECT_NEAR(cycleMean(still, x, 0), decodedLevel(shown.r), 5.0) << x;
        EXPECT_NEAR(cycleMean(still, x, 1), decodedLevel(shown.g), 5.0) << x;
        EXPECT_NEAR(cycleMean(still, x, 2), decodedLevel(shown.b), 5.0) << x;
        EXPECT_GT(std::fabs(cycleMean(threeLine, x, 0) - decodedLevel(shown.r)), 20.0) << x;
    }
}

// At a change of colour from one line to the next, the three-line comb
// combs each line against the neighbour that carries its colour: the lines
// either side of the change decode flat in their own colour, with neither
// the other colour nor a pattern of the subcarrier.
TEST_F(CompositeDecoderTest, ThreeLineCombCombsAgainstTheNeighbourOfTheSameColour)
{
    struct Case
    {
        const char* name;
        RGB upper, lower;
    };
    const Case cases[] = {{"equal luma", {190, 70, 120}, {70, 130, 160}},
                          {"red over blue", {191, 0, 0}, {0, 0, 191}},
                          {"white over magenta", {235, 235, 235}, {191, 0, 191}}};
    DecoderSettings settings;
    settings.combFilter = 2;
    settings.contrast = 25;
    configured(settings);
    for (const Case& c : cases) {
        // Rows from 200 on are the lower colour. Passing frame line l decodes
        // line l + 1, which carries row 2 l + 3: rows 199 and 201 either side
        // of the change.
        const Picture picture = [&c](int row, int) { return row < 200 ? c.upper : c.lower; };
        for (const auto& [frameLine, shown] : {std::pair{98, c.upper}, std::pair{99, c.lower}}) {
            const std::vector<unsigned char> rgb = decodePictureLine(decoder, picture, frameLine);
            const unsigned char levels[3] = {shown.r, shown.g, shown.b};
            for (int channel = 0; channel < 3; ++channel) {
                double sum = 0, squares = 0;
                int count = 0;
                for (int x = 40; x < 700; ++x) {
                    const double value = rgb[3 * x + channel];
                    sum += value;
                    squares += value * value;
                    ++count;
                }
                const double mean = sum / count;
                const std::string where = std::string(c.name) + " line " + std::to_string(frameLine + 1) + " channel "
                    + std::to_string(channel);
                EXPECT_NEAR(mean, levels[channel], 0.012 * 255) << where;
                EXPECT_LT(std::sqrt(std::max(0.0, squares / count - mean * mean)), 0.5) << where;
            }
        }
    }
}
