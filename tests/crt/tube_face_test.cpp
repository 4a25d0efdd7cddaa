#include "crt/face_projection.h"
#include "crt/shadow_mask.h"
#include "crt/tube_face.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

FloatImage uniform(int width, int height, float value)
{
    FloatImage image;
    image.resize(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(image.row(y), image.row(y) + 3 * width, value);
    return image;
}

// The centroid across x of channel 0 in row y between columns from and to.
double centroidAcross(const FloatImage& image, int y, int from, int to)
{
    double sum = 0.0, moment = 0.0;
    for (int x = from; x < to; ++x) {
        const double v = image.row(y)[3 * x];
        sum += v;
        moment += v * (x + 0.5);
    }
    return moment / sum;
}

double centroidDown(const FloatImage& image, int x, int from, int to)
{
    double sum = 0.0, moment = 0.0;
    for (int y = from; y < to; ++y) {
        const double v = image.row(y)[3 * x];
        sum += v;
        moment += v * (y + 0.5);
    }
    return moment / sum;
}

} // namespace

TEST(FaceProjection, MapsBackAndForthAndKeepsTheCentreAndItsScale)
{
    for (int shape : {1, 2}) {
        const FaceProjection face(2.0, shape, 1280, 960);
        for (const FacePoint p : {FacePoint{640, 480}, FacePoint{10, 20}, FacePoint{1270, 950}, FacePoint{300, 900}}) {
            const FacePoint out = face.toOutput(p);
            const FacePoint back = face.toPicture(out);
            EXPECT_NEAR(back.x, p.x, 1e-6) << shape;
            EXPECT_NEAR(back.y, p.y, 1e-6) << shape;
        }
        const FacePoint nearCentre = face.toOutput({641, 481});
        EXPECT_NEAR(nearCentre.x, 641, 1e-4);
        EXPECT_NEAR(nearCentre.y, 481, 1e-4);
        // The corners draw in.
        const FacePoint corner = face.toOutput({0, 0});
        EXPECT_GT(corner.x, 0.5);
        EXPECT_GT(corner.y, shape == 1 ? 0.5 : 0.1);
    }
}

// A grid of one-pixel white lines, projected at zoom 4: the outer lines
// show where the projection puts them, within half a pixel, for both
// shapes and three radii.
TEST(TubeFace, TheOuterLinesOfAGridBowAsTheProjectionSays)
{
    constexpr int width = 1280;
    constexpr int height = 960;
    const int columns[] = {40, 640, 1240};
    const int rows[] = {30, 480, 930};
    FloatImage grid = uniform(width, height, 0.0f);
    for (int y = 0; y < height; ++y)
        for (int x : columns)
            std::fill(grid.row(y) + 3 * x, grid.row(y) + 3 * x + 3, 1.0f);
    for (int y : rows)
        std::fill(grid.row(y), grid.row(y) + 3 * width, 1.0f);
    for (int shape : {1, 2}) {
        for (double curvature : {1.5, 2.0, 3.0}) {
            TubeFace face;
            face.build({curvature, shape, 0.0, 0.0}, width, height);
            FloatImage output = uniform(width, height, 0.0f);
            face.project(grid, output);
            const FaceProjection projection(curvature, shape, width, height);
            // The left line at several heights, away from the crossings.
            for (double v : {120.5, 250.5, 700.5}) {
                const FacePoint expected = projection.toOutput({columns[0] + 0.5, v});
                const int y = static_cast<int>(expected.y);
                const double found = centroidAcross(output, y, 0, 100);
                EXPECT_NEAR(found, expected.x, 0.5) << shape << " " << curvature << " " << v;
            }
            // The top line at several places across.
            for (double u : {200.5, 400.5, 1000.5}) {
                const FacePoint expected = projection.toOutput({u, rows[0] + 0.5});
                const int x = static_cast<int>(expected.x);
                const double found = centroidDown(output, x, 0, 80);
                EXPECT_NEAR(found, expected.y, 0.5) << shape << " " << curvature << " " << u;
            }
            // Beyond the outline: black.
            EXPECT_EQ(output.row(0)[0], 0.0f);
        }
    }
}

// A flat grey behind a delta mask finer than the pixels, on a face of
// curvature 2: every 16 x 16 window within the picture stays within 1 %
// of the windows' mean, so the mask shows no moiré.
TEST(TubeFace, AFlatGreyBehindAMaskShowsNoMoire)
{
    constexpr int width = 640;
    constexpr int height = 480;
    for (int kind : {ShadowMask::apertureGrille, ShadowMask::slotMask, ShadowMask::deltaMask}) {
        FloatImage picture = uniform(width, height, 0.1f);
        ShadowMask mask;
        mask.build(kind, 1.37f, width, height, 533.0f);
        mask.apply(picture, 0, picture.rowFloats());
        TubeFace face;
        face.build({2.0, 1, 0.0, 0.0}, width, height);
        FloatImage output = uniform(width, height, 0.0f);
        face.project(picture, output);
        std::vector<double> windows;
        for (int wy = 64; wy + 16 <= height - 64; wy += 16) {
            for (int wx = 64; wx + 16 <= width - 64; wx += 16) {
                double sum = 0.0;
                for (int y = wy; y < wy + 16; ++y)
                    for (int f = 3 * wx; f < 3 * (wx + 16); ++f)
                        sum += output.row(y)[f];
                windows.push_back(sum / (16 * 16 * 3));
            }
        }
        double mean = 0.0;
        for (double w : windows)
            mean += w;
        mean /= static_cast<double>(windows.size());
        EXPECT_NEAR(mean, 0.1, 0.002) << kind;
        for (double w : windows)
            EXPECT_NEAR(w, mean, 0.01 * mean) << kind;
    }
}

TEST(TubeFace, RoundsTheCornersAndDarkensThemWithTheVignette)
{
    constexpr int width = 400;
    constexpr int height = 300;
    const FloatImage white = uniform(width, height, 1.0f);
    TubeFace corners;
    corners.build({0.0, 1, 0.2, 0.0}, width, height);
    FloatImage output = uniform(width, height, 0.0f);
    corners.project(white, output);
    // A flat face keeps the picture where it was; the corner is cut by an
    // arc of radius 60, with one antialiased pixel on it.
    EXPECT_NEAR(output.row(150)[3 * 200], 1.0f, 1e-5);
    EXPECT_NEAR(output.row(150)[0], 1.0f, 1e-5);
    EXPECT_EQ(output.row(0)[0], 0.0f);
    EXPECT_EQ(output.row(10)[3 * 10], 0.0f);
    EXPECT_NEAR(output.row(60)[3 * 60], 1.0f, 1e-5);
    const double diagonal = 60.0 - 60.0 / std::sqrt(2.0); // the arc at 45 degrees
    const auto on = static_cast<int>(diagonal);
    const float edge = output.row(on)[3 * on];
    EXPECT_GT(edge, 0.0f);
    EXPECT_LT(edge, 1.0f);

    TubeFace vignette;
    vignette.build({0.0, 1, 0.0, 1.0}, width, height);
    vignette.project(white, output);
    // Seen from one picture height the corner, 5/6 of a height from the
    // centre, keeps cos^4 of atan(5/6) of its light.
    const double t = std::hypot(199.5, 149.5) / 300.0;
    EXPECT_NEAR(output.row(0)[0], 1.0 / ((1 + t * t) * (1 + t * t)), 1e-4);
    EXPECT_NEAR(output.row(150)[3 * 200], 1.0f, 1e-4);
    EXPECT_LT(output.row(0)[0], output.row(0)[3 * 100]);
}
