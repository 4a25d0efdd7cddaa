#include "crt/phosphor_persistence.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr int width = 40;
constexpr int height = 30;

FloatImage uniformFrame(float level)
{
    FloatImage frame;
    frame.resize(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(frame.row(y), frame.row(y) + 3 * width, level);
    return frame;
}

std::vector<float> values(const FloatImage& frame)
{
    std::vector<float> v;
    for (int y = 0; y < frame.rows(); ++y)
        v.insert(v.end(), frame.row(y), frame.row(y) + 3 * frame.width());
    return v;
}

// A white field, then black ones: what each frame shows of channel c at a
// few places, for as many frames as asked.
std::vector<std::array<float, 3>> stepResponse(int kind, int frames)
{
    PhosphorPersistence phosphor(kind, width, height);
    std::vector<std::array<float, 3>> shown;
    for (int n = 0; n < frames; ++n) {
        FloatImage frame = uniformFrame(n == 0 ? 1.0f : 0.0f);
        phosphor.blend(frame);
        std::array<float, 3> channels{};
        for (int c = 0; c < 3; ++c) {
            channels[c] = frame.row(0)[c];
            // Every pixel of the frame follows the same course.
            EXPECT_EQ(frame.row(height - 1)[3 * (width - 1) + c], channels[c]);
            EXPECT_EQ(frame.row(height / 2)[3 * 7 + c], channels[c]);
        }
        shown.push_back(channels);
    }
    return shown;
}

TEST(PhosphorPersistence, WhiteThenBlackDecaysByTheDocumentedFactorPerField)
{
    // The long-persistence set: red, green, blue keep these fractions of
    // their light from one field to the next.
    const std::array<double, 3> documented = {0.527, 0.774, 0.278};
    const std::vector<std::array<float, 3>> shown = stepResponse(PhosphorPersistence::longPersistence, 6);
    for (int c = 0; c < 3; ++c) {
        // The first frame has no glow before it: the white field's prompt
        // light only.
        EXPECT_NEAR(shown[0][c], 1.0 - documented[c], 0.01 * (1.0 - documented[c])) << c;
        for (std::size_t n = 1; n < shown.size(); ++n)
            EXPECT_NEAR(shown[n][c] / shown[n - 1][c], documented[c], 0.01 * documented[c]) << c << " " << n;
    }
}

TEST(PhosphorPersistence, TelevisionPhosphorsLeaveNothingForTheNextField)
{
    const std::vector<std::array<float, 3>> shown = stepResponse(PhosphorPersistence::standardColour, 2);
    for (int c = 0; c < 3; ++c) {
        EXPECT_EQ(shown[0][c], 1.0f) << c;
        EXPECT_LT(shown[1][c], 1e-16f) << c;
    }
}

// The prompt light and the glow together are the field's whole light.
TEST(PhosphorPersistence, StillPictureKeepsItsBrightness)
{
    PhosphorPersistence phosphor(PhosphorPersistence::longPersistence, width, height);
    FloatImage frame;
    for (int n = 0; n < 60; ++n) {
        frame = uniformFrame(0.4f);
        phosphor.blend(frame);
    }
    for (float v : values(frame))
        ASSERT_NEAR(v, 0.4f, 1e-4f);
}

// The run hands the frame over in strips of columns as the renderer
// finishes them.
TEST(PhosphorPersistence, StripsGiveWhatWholeFramesGive)
{
    PhosphorPersistence whole(PhosphorPersistence::longPersistence, width, height);
    PhosphorPersistence strips(PhosphorPersistence::longPersistence, width, height);
    std::mt19937 random(4);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    for (int n = 0; n < 4; ++n) {
        FloatImage a = uniformFrame(0.0f);
        FloatImage b = uniformFrame(0.0f);
        for (int y = 0; y < height; ++y) {
            for (int f = 0; f < 3 * width; ++f)
                a.row(y)[f] = b.row(y)[f] = level(random);
        }
        whole.blend(a);
        for (std::ptrdiff_t first = (b.rowFloats() - 1) / 16 * 16; first >= 0; first -= 16)
            strips.blend(b, first, first + 16);
        EXPECT_EQ(values(a), values(b)) << n;
    }
}

TEST(PhosphorPersistence, NoPhosphorLeavesFramesAlone)
{
    PhosphorPersistence phosphor(PhosphorPersistence::none, width, height);
    EXPECT_FALSE(phosphor.active());
    FloatImage frame = uniformFrame(0.3f);
    phosphor.blend(frame);
    frame = uniformFrame(0.0f);
    phosphor.blend(frame);
    for (float v : values(frame))
        ASSERT_EQ(v, 0.0f);
}

} // namespace
