/*
 * Checks the numbers a run works out from its settings before it decodes anything. A test fills a
 * RunSettings, hands it to RunConstants::derive and compares the fields of the result, so no file
 * is opened. The parameterised cases cover sizes, and the plain tests cover rate, offsets and
 * extreme settings.
 */
#include "cvdecode/run_constants.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct GeometryCase
{
    // Ends the generated test's name, so it must be unique and hold no spaces or dashes.
    const char* name;
    double overscan, zoom, aspectRatio;
    int width, height, storedLines, blocksPerLine;
};

class RunConstantsGeometry : public testing::TestWithParam<GeometryCase> {};

TEST_P(RunConstantsGeometry, GivesTheOutputSizeLinesAndBlocks)
{
    const GeometryCase& c = GetParam();
    RunSettings settings;
    settings.overscan = c.overscan;
    settings.zoom = c.zoom;
    settings.aspectRatio = c.aspectRatio;
    const RunConstants k = RunConstants::derive(settings);
    EXPECT_EQ(k.width, c.width);
    EXPECT_EQ(k.height, c.height);
    EXPECT_EQ(k.storedLines, c.storedLines);
    EXPECT_EQ(k.blocksPerLine, c.blocksPerLine);
}

// The widths fit 320 x (1 + 2 x overscan) x zoom x aspectRatio, truncated: 320 x 1.4 x 2 x 5/6 =
// 746.67 gives 746.
INSTANTIATE_TEST_SUITE_P(
    Cases, RunConstantsGeometry,
    testing::Values(
        GeometryCase{"Defaults", 0.1, 2, 0.8333333333333334, 640, 480, 240, 2},
        GeometryCase{"NoOverscanUnitZoomWide", 0, 1, 2, 640, 200, 200, 2},
        // 1.4 as a float lies just below 1.4, so 400 x f(1.4) truncates to 559.
        GeometryCase{"WideOverscanDoubleZoom", 0.2, 2, 0.8333333333333334, 746, 559, 280, 2},
        GeometryCase{"LargeZoom", 0.1, 8, 0.8333333333333334, 2560, 1920, 240, 2}),
    [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(RunConstants, DefaultsGiveTheSixtyHertzFieldRate)
{
    EXPECT_EQ(RunConstants::frameRateNumerator, 60000);
    EXPECT_EQ(RunConstants::frameRateDenominator, 1001);
}

TEST(RunConstants, BaseOffsetsFollowOverscanAndTheThreeLineComb)
{
    RunSettings settings;
    const RunConstants plain = RunConstants::derive(settings);
    // x0 = (64 - 64) + 0.5 / (5/6) - 32.5, y0 = (20 - 20) + 0.5 / 2.
    EXPECT_NEAR(plain.offsetX, 0.6 - 32.5, 1e-6);
    EXPECT_DOUBLE_EQ(plain.offsetY, 0.25);
    EXPECT_FLOAT_EQ(plain.scaleX, 0.8333333f);
    EXPECT_FLOAT_EQ(plain.scaleY, 2.0f);

    for (int comb : {0, 1}) {
        settings.combFilter = comb;
        EXPECT_DOUBLE_EQ(RunConstants::derive(settings).offsetX, plain.offsetX);
    }
    settings.combFilter = 2;
    const RunConstants comb = RunConstants::derive(settings);
    // Differences are compared, so this holds whatever the base offsets are: mode 2 moves two
    // samples right and one line up.
    EXPECT_DOUBLE_EQ(comb.offsetX - plain.offsetX, 2.0);
    EXPECT_DOUBLE_EQ(comb.offsetY - plain.offsetY, -1.0);
}

TEST(RunConstants, VerticalOffsetAddsThePhaseInDoublePrecision)
{
    RunSettings settings;
    const RunConstants k = RunConstants::derive(settings);
    EXPECT_FLOAT_EQ(k.verticalOffset(0.0f), 0.25f);
    const float phase = 455.0f / 910.0f;
    // The sum, 0.25 + 0.5 here, is rounded to float once, after the addition.
    EXPECT_EQ(k.verticalOffset(phase), static_cast<float>(0.25 + static_cast<double>(phase)));
}

TEST(RunConstants, AbsurdSettingsGiveSizesTheRunCanRefuse)
{
    RunSettings settings;
    settings.zoom = 0;
    EXPECT_EQ(RunConstants::derive(settings).height, 0);
    // Far beyond the range of int, where a plain conversion would be undefined; the height must
    // still come out positive.
    settings.zoom = 1e300;
    const RunConstants huge = RunConstants::derive(settings);
    EXPECT_GT(huge.height, 0);
    settings.zoom = 2;
    // NaN fails every ordered comparison, so it has to end as zero counts.
    settings.overscan = std::nan("");
    const RunConstants nan = RunConstants::derive(settings);
    EXPECT_EQ(nan.storedLines, 0);
    EXPECT_EQ(nan.blocksPerLine, 0);
}

} // namespace
