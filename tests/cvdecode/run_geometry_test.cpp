#include "cvdecode/run_geometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct GeometryCase
{
    const char* name;
    double overscan, zoom, aspectRatio;
    int width, height, storedLines, blocksPerLine;
};

class RunGeometryPlacement : public testing::TestWithParam<GeometryCase>
{};

TEST_P(RunGeometryPlacement, GivesTheOutputSizeLinesAndBlocks)
{
    const GeometryCase& c = GetParam();
    RunSettings settings;
    settings.overscan = c.overscan;
    settings.zoom = c.zoom;
    settings.aspectRatio = c.aspectRatio;
    const RunGeometry k = RunGeometry::derive(settings);
    EXPECT_EQ(k.width, c.width);
    EXPECT_EQ(k.height, c.height);
    EXPECT_EQ(k.storedLines, c.storedLines);
    EXPECT_EQ(k.blocksPerLine, c.blocksPerLine);
}

INSTANTIATE_TEST_SUITE_P(Cases, RunGeometryPlacement,
                         testing::Values(GeometryCase{"Defaults", 0.1, 2, 0.8333333333333334, 640, 480, 526, 2},
                                         GeometryCase{"NoOverscanUnitZoomWide", 0, 1, 2, 640, 200, 526, 2},
                                         // 1.4 as a float lies just below 1.4, so 400 x f(1.4) truncates to 559.
                                         GeometryCase{"WideOverscanDoubleZoom", 0.2, 2, 0.8333333333333334, 746, 559,
                                                      526, 2},
                                         GeometryCase{"LargeZoom", 0.1, 8, 0.8333333333333334, 2560, 1920, 526, 2}),
                         [](const testing::TestParamInfo<GeometryCase>& info) { return std::string(info.param.name); });

TEST(RunGeometry, DefaultsGiveTheSixtyHertzFieldRate)
{
    EXPECT_EQ(RunGeometry::frameRateNumerator, 60000);
    EXPECT_EQ(RunGeometry::frameRateDenominator, 1001);
}

// The active area, 768 samples by 486 frame rows, sits in the middle of
// the output: the output's centre shows sample 384 and the middle of the
// frame, whatever the scale and margin.
TEST(RunGeometry, TheOffsetsCentreTheActiveArea)
{
    RunSettings settings;
    const RunGeometry plain = RunGeometry::derive(settings);
    // 640 pixels of 5/6 of a sample span the 768 samples exactly:
    // x0 = 0 + 0.5 / (5/6) - 0.5; 480 rows of half a frame row leave three
    // frame rows above: y0 = (3 - 1.5) / 2 + 0.5 / 2.
    EXPECT_NEAR(plain.offsetX, 0.1, 1e-4); // sx is a float
    EXPECT_DOUBLE_EQ(plain.offsetY, 1.0);
    EXPECT_FLOAT_EQ(plain.scaleX, 0.8333333f);
    EXPECT_FLOAT_EQ(plain.scaleY, 2.0f);

    for (const double overscan : {0.0, 0.05, 0.15, 0.25})
        for (const double zoom : {1.0, 2.0, 3.0}) {
            settings.overscan = overscan;
            settings.zoom = zoom;
            const RunGeometry k = RunGeometry::derive(settings);
            // Input position of the output's middle: sample 383.5 (the
            // centre of the active line in column terms), and line 120.75 of
            // the field (frame rows 242 and 243 meet there).
            const double middleX = (k.width / 2.0 - 0.5) / k.scaleX + k.offsetX;
            const double middleY = (k.height / 2.0 - 0.5) / k.scaleY + k.offsetY;
            EXPECT_NEAR(middleX, 383.5, 1e-4) << overscan << " " << zoom;
            EXPECT_NEAR(middleY, 120.75, 1e-9) << overscan << " " << zoom;
        }

    settings = RunSettings();
    for (int comb : {0, 1}) {
        settings.combFilter = comb;
        EXPECT_DOUBLE_EQ(RunGeometry::derive(settings).offsetX, plain.offsetX);
        EXPECT_DOUBLE_EQ(RunGeometry::derive(settings).offsetY, plain.offsetY);
    }
    // The three-line comb's rows hold the line after the one read.
    settings.combFilter = 2;
    const RunGeometry comb = RunGeometry::derive(settings);
    EXPECT_DOUBLE_EQ(comb.offsetX, plain.offsetX);
    EXPECT_DOUBLE_EQ(comb.offsetY - plain.offsetY, -1.0);
}

TEST(RunGeometry, WithoutATubeThePictureIsTheSignalsGrid)
{
    RunSettings settings;
    settings.tube = 0;
    settings.zoom = 3;
    settings.overscan = 0.25;
    const RunGeometry k = RunGeometry::derive(settings);
    EXPECT_TRUE(k.plain);
    EXPECT_EQ(k.width, 768);
    EXPECT_EQ(k.height, 486);
    EXPECT_EQ(k.blocksPerLine, 2);
    EXPECT_EQ(k.offsetY, 0.0);
    // Sample 0 of the line is decoded pixel 1: the reader keeps 24 samples.
    EXPECT_EQ(RunGeometry::plainFirstPixel, 1);
}

TEST(RunGeometry, VerticalOffsetAddsThePhaseInDoublePrecision)
{
    RunSettings settings;
    const RunGeometry k = RunGeometry::derive(settings);
    EXPECT_FLOAT_EQ(k.verticalOffset(0.0f), 1.0f);
    const float phase = 455.0f / 910.0f;
    EXPECT_EQ(k.verticalOffset(phase), static_cast<float>(1.0 + static_cast<double>(phase)));
}

TEST(RunGeometry, AbsurdSettingsGiveSizesTheRunCanRefuse)
{
    RunSettings settings;
    settings.zoom = 0;
    EXPECT_EQ(RunGeometry::derive(settings).height, 0);
    settings.zoom = 1e300;
    const RunGeometry huge = RunGeometry::derive(settings);
    EXPECT_GT(huge.height, 0);
    settings.zoom = 2;
    settings.overscan = std::nan("");
    const RunGeometry nan = RunGeometry::derive(settings);
    EXPECT_EQ(nan.width, 0);
    EXPECT_EQ(nan.blocksPerLine, 0);
}

} // namespace
