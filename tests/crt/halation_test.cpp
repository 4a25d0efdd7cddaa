#include "crt/halation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

FloatImage uniform(int width, int height, float value)
{
    FloatImage image;
    image.resize(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(image.row(y), image.row(y) + 3 * width, value);
    return image;
}

double total(const FloatImage& image, int channel)
{
    double sum = 0.0;
    for (int y = 0; y < image.rows(); ++y)
        for (int x = 0; x < image.width(); ++x)
            sum += image.row(y)[3 * x + channel];
    return sum;
}

} // namespace

struct GlowCase
{
    const char* name;
    double halation;
    double diffusion;
    double radius; // picture widths at half height
};

class HalationCases : public testing::TestWithParam<GlowCase>
{};

// A flat field keeps its mean everywhere, to the edges.
TEST_P(HalationCases, AFlatFieldKeepsItsMean)
{
    const GlowCase& c = GetParam();
    Halation glow;
    glow.build(c.halation, c.diffusion, 640, 480);
    FloatImage field = uniform(640, 480, 0.3f);
    glow.apply(field);
    EXPECT_NEAR(total(field, 1) / (640.0 * 480.0), 0.3, 0.3 * 0.005);
    EXPECT_NEAR(field.row(0)[0], 0.3f, 0.3f * 0.005f);
    EXPECT_NEAR(field.row(240)[3 * 320], 0.3f, 0.3f * 0.005f);
}

// A white dot on black keeps its light and spreads it with the stated
// radius at half height, measured on the glow around the dot.
TEST_P(HalationCases, AWhiteDotSpreadsWithTheStatedRadius)
{
    const GlowCase& c = GetParam();
    constexpr int width = 1280;
    constexpr int height = 960;
    Halation glow;
    glow.build(c.halation, c.diffusion, width, height);
    FloatImage dot = uniform(width, height, 0.0f);
    std::fill(dot.row(480) + 3 * 640, dot.row(480) + 3 * 641, 1.0f);
    glow.apply(dot);
    EXPECT_NEAR(total(dot, 0), 1.0, 0.01);
    // The glow at the dot, less what the dot kept of itself.
    const double strength = c.halation + c.diffusion;
    const double peak = dot.row(480)[3 * 640] - (1.0 - strength);
    const double expected = c.radius * width;
    // Walk to the right until the glow falls below half its peak.
    double found = 0.0;
    for (int x = 641; x < width; ++x) {
        const double v = dot.row(480)[3 * x];
        if (v < 0.5 * peak) {
            const double before = dot.row(480)[3 * (x - 1)];
            const double before2 = x - 1 == 640 ? peak : before;
            found = (x - 1 - 640) + (before2 - 0.5 * peak) / (before2 - v);
            break;
        }
    }
    EXPECT_NEAR(found, expected, 0.1 * expected);
    // The same down the column: the kernel is round.
    double down = 0.0;
    for (int y = 481; y < height; ++y) {
        const double v = dot.row(y)[3 * 640];
        if (v < 0.5 * peak) {
            const double before = y - 1 == 480 ? peak : dot.row(y - 1)[3 * 640];
            down = (y - 1 - 480) + (before - 0.5 * peak) / (before - v);
            break;
        }
    }
    EXPECT_NEAR(down, found, 0.07 * expected);
}

INSTANTIATE_TEST_SUITE_P(Glows, HalationCases,
                         testing::Values(GlowCase{"Halation", 0.4, 0.0, Halation::halationRadius},
                                         GlowCase{"Diffusion", 0.0, 0.5, Halation::diffusionRadius}),
                         [](const testing::TestParamInfo<GlowCase>& info) { return std::string(info.param.name); });

TEST(Halation, NothingAtZero)
{
    Halation glow;
    glow.build(0.0, 0.0, 64, 48);
    EXPECT_FALSE(glow.active());
}
