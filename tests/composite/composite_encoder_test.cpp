#include "composite/composite_encoder.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <vector>

using namespace composite;

namespace {

struct Rgb
{
    unsigned char red, green, blue;
};

FrameBuffer solidFrame(Rgb colour)
{
    FrameBuffer frame(768, 525);
    for (int r = 0; r < frame.height(); ++r)
        for (int c = 0; c < frame.width(); ++c) {
            unsigned char* p = frame.row(r) + 3 * c;
            p[0] = colour.red;
            p[1] = colour.green;
            p[2] = colour.blue;
        }
    return frame;
}

FrameBuffer randomFrame(int width, int height, unsigned seed)
{
    FrameBuffer frame(width, height);
    std::mt19937 random(seed);
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < 3 * width; ++c)
            frame.row(r)[c] = static_cast<unsigned char>(random());
    return frame;
}

std::vector<unsigned char> field(const FrameBuffer& frame, int h)
{
    std::vector<unsigned char> out(samplesPerField);
    CompositeEncoder().encodeField(frame, h, out.data());
    return out;
}

} // namespace

TEST(CompositeEncoder, PictureColoursHaveTheirCodesAtEachSubcarrierPhase)
{
    struct Case
    {
        Rgb colour;
        std::array<int, 4> codes;
    };
    const Case cases[] = {
        {{0, 0, 0}, {70, 70, 70, 70}}, // black (setup, 7.5 IRE)
        {{255, 255, 255}, {200, 200, 200, 200}}, // white (100 IRE)
        {{128, 128, 128}, {136, 136, 136, 136}}, {{255, 0, 0}, {32, 82, 186, 137}},
        {{0, 255, 0}, {182, 214, 111, 79}},      {{0, 0, 255}, {127, 45, 44, 126}},
        {{0, 255, 255}, {238, 189, 84, 134}}, // cyan: the largest code
        {{255, 255, 0}, {144, 226, 227, 145}},
    };
    for (const Case& c : cases) {
        const FrameBuffer frame = solidFrame(c.colour);
        const std::vector<unsigned char> out = field(frame, 0);
        for (int n = 0; n < 4; ++n) {
            // Line 0 of field 0 starts at signal index 0, so byte n has phase n.
            EXPECT_EQ(out[n], c.codes[n])
                << int(c.colour.red) << "," << int(c.colour.green) << "," << int(c.colour.blue) << " phase " << n;
            EXPECT_EQ(sampleCode(CompositeEncoder::sampleLevel(frame, n)), c.codes[n]);
        }
    }
}

TEST(CompositeEncoder, LineLayoutHasBlankingSyncAndBurst)
{
    const std::vector<unsigned char> out = field(solidFrame({255, 255, 255}), 0);
    EXPECT_EQ(out[767], 200);
    for (int x = 768; x <= 782; ++x)
        EXPECT_EQ(out[x], 60) << x; // front porch
    EXPECT_EQ(out[783], 58);
    EXPECT_EQ(out[784], 41);
    EXPECT_EQ(out[785], 17);
    for (int x = 786; x <= 849; ++x)
        EXPECT_EQ(out[x], 4) << x; // sync tip
    EXPECT_EQ(out[850], 6);
    EXPECT_EQ(out[851], 23);
    EXPECT_EQ(out[852], 47);
    for (int x = 853; x <= 857; ++x)
        EXPECT_EQ(out[x], 60) << x; // breezeway
    const int burst[4] = {45, 83, 75, 37};
    for (int x = 863; x <= 893; ++x)
        EXPECT_EQ(out[x], burst[x % 4]) << x;
    for (int x = 900; x <= 909; ++x)
        EXPECT_EQ(out[x], 60) << x; // back porch
    // The next line starts at phase 2, so its burst is inverted.
    for (int x = 863; x <= 893; ++x)
        EXPECT_EQ(out[910 + x], burst[(x + 2) % 4]) << x;
}

TEST(CompositeEncoder, BurstEnvelopeRisesAndFallsAroundFullAmplitude)
{
    const std::vector<unsigned char> out = field(solidFrame({0, 0, 0}), 0);
    const int rise[5] = {61, 55, 54, 75, 73}; // x = 858..862
    const int fall[6] = {74, 42, 51, 68, 63, 59}; // x = 894..899
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(out[858 + k], rise[k]) << k;
    for (int k = 0; k < 6; ++k)
        EXPECT_EQ(out[894 + k], fall[k]) << k;
}

TEST(CompositeEncoder, VerticalIntervalOfTheFirstFieldStartsAtByte220533)
{
    const std::vector<unsigned char> out = field(solidFrame({255, 255, 255}), 0);
    EXPECT_EQ(out[220532], 200); // frame line 242, x = 312: last picture sample
    for (int i = 220533; i < 220533 + 15; ++i)
        EXPECT_EQ(out[i], 60) << i;
    EXPECT_EQ(out[220548], 58); // first equalizing pulse, aligned with x = 328
    EXPECT_EQ(out[220549], 41);
    EXPECT_EQ(out[220550], 17);
    for (int i = 220551; i < 220551 + 30; ++i)
        EXPECT_EQ(out[i], 4) << i;
    EXPECT_EQ(out[220581], 6);
    // Vertical sync half lines: -40 IRE with 64-sample serrations. The first
    // starts at half-line position 313, inside a serration.
    const int syncStart = 220533 + 2730;
    EXPECT_EQ(out[syncStart - 1], 60);
    EXPECT_EQ(out[syncStart], 60);
    EXPECT_EQ(out[syncStart + 15], 58); // half-line position 328
    for (int i = syncStart + 18; i < syncStart + 455 - 313 + 261; ++i)
        EXPECT_EQ(out[i], 4) << i;
    EXPECT_EQ(out[syncStart + 455 - 313 + 261], 6);
    EXPECT_EQ(out[syncStart + 455 - 313 + 264], 60);
    // The field ends with blank lines, then the start of the picture line
    // whose second half belongs to the next field's first row.
    EXPECT_EQ(out[220533 + 8190 + 786 - 313], 4);
    EXPECT_EQ(out[220533 + 18200], 200);
}

TEST(CompositeEncoder, FieldsTakeAlternateRowsOfTheFrame)
{
    FrameBuffer frame = solidFrame({0, 0, 0});
    for (int c = 0; c < 3 * 768; ++c) {
        frame.row(1)[c] = 255; // first line of the first field
        frame.row(0)[c] = 255; // first line of the second field
    }
    const std::vector<unsigned char> first = field(frame, 0);
    for (int x = 0; x < 768; ++x) {
        EXPECT_EQ(first[x], 200) << x;
        EXPECT_EQ(first[910 + x], 70) << x; // row 3
    }
    // The second field starts in the middle of frame line 262 (x = 455), which
    // carries row 0; its next line carries row 2.
    const std::vector<unsigned char> second = field(frame, 1);
    for (int i = 0; i < 768 - 455; ++i)
        EXPECT_EQ(second[i], 200) << i;
    for (int x = 0; x < 768; ++x)
        EXPECT_EQ(second[455 + x], 70) << x;
}

TEST(CompositeEncoder, FieldsTwoFramesApartCarryOppositeChroma)
{
    const FrameBuffer frame = solidFrame({255, 0, 0});
    const int red[4] = {32, 82, 186, 137};
    const std::vector<unsigned char> f0 = field(frame, 0), f1 = field(frame, 1), f2 = field(frame, 2),
                                     f3 = field(frame, 3);
    for (int i = 0; i < 768; ++i) {
        EXPECT_EQ(f0[i], red[i % 4]) << i;
        EXPECT_EQ(f2[i], red[(i + 2) % 4]) << i;
    }
    // Sync and blanking are the same in all four fields; the burst flips too.
    for (int i = 768; i < 858; ++i)
        EXPECT_EQ(f0[i], f2[i]) << i;
    EXPECT_EQ(f0[864], 45);
    EXPECT_EQ(f2[864], 75);
    // Two identical frames in a row still give different fields.
    EXPECT_NE(f0, f1);
    EXPECT_NE(f1, f3);
}

TEST(CompositeEncoder, EncodesEveryFieldExactlyAsTheSampleDefinition)
{
    // A frame larger than the picture: only its top-left 768 x 486 pixels count.
    const FrameBuffer frame = randomFrame(800, 600, 4);
    const CompositeEncoder encoder;
    for (int h = 0; h < fieldsPerColourCycle; ++h) {
        std::vector<unsigned char> out(samplesPerField);
        encoder.encodeField(frame, h, out.data());
        int mismatches = 0;
        for (int i = 0; i < samplesPerField && mismatches < 5; ++i) {
            const int expected = sampleCode(CompositeEncoder::sampleLevel(frame, h * samplesPerField + i));
            if (out[i] != expected) {
                ADD_FAILURE() << "field " << h << " byte " << i << ": " << int(out[i]) << " != " << expected;
                ++mismatches;
            }
        }
    }
}

TEST(PictureCoder, CodesEveryPixelValueAtEveryPhaseAsItsDefinition)
{
    // Every value of each channel against two backgrounds, at each phase and
    // at each position within a vector group.
    std::vector<unsigned char> pixels;
    for (int channel = 0; channel < 3; ++channel)
        for (int background : {0, 200})
            for (int v = 0; v < 256; ++v)
                for (int c = 0; c < 3; ++c)
                    pixels.push_back(static_cast<unsigned char>(c == channel ? v : background));
    const int total = static_cast<int>(pixels.size() / 3);
    const PictureCoder coder;
    for (int start = 0; start < total; start += 768)
        for (int phase = 0; phase < 4; ++phase) {
            const int count = std::min(768, total - start) - phase; // odd lengths leave a tail
            std::vector<unsigned char> out(count);
            coder.encode(pixels.data() + 3 * start, count, phase, out.data());
            for (int k = 0; k < count; ++k) {
                const unsigned char* p = pixels.data() + 3 * (start + k);
                ASSERT_EQ(out[k], sampleCode(PictureCoder::level(p[0], p[1], p[2], (phase + k) % 4)))
                    << "pixel " << start + k << " phase " << phase;
            }
        }
}

TEST(CompositeEncoder, CodesStayWithinTheRangeOfTheFormat)
{
    const FrameBuffer frame = randomFrame(768, 486, 9);
    for (int h = 0; h < fieldsPerColourCycle; ++h)
        for (unsigned char code : field(frame, h)) {
            ASSERT_GE(code, 4);
            ASSERT_LE(code, 244);
        }
}

TEST(CompositeEncoder, RefusesAFrameSmallerThanThePicture)
{
    std::vector<unsigned char> out(samplesPerField);
    EXPECT_THROW(CompositeEncoder().encodeField(FrameBuffer(767, 486), 0, out.data()), Exception);
    EXPECT_THROW(CompositeEncoder().encodeField(FrameBuffer(768, 485), 0, out.data()), Exception);
}
