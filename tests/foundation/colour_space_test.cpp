/*
 * Checks five colour spaces through one interface that converts from and to encoded sRGB and
 * linear RGB. Known points come first, such as white, black, pure red and values on both sides of
 * the curve's knee. A final test then sends several colours through every space and back.
 */
#include "foundation/colour_space.h"

#include <gtest/gtest.h>

namespace {

using Triple = ColourSpaceBody::Triple;

// Compares one component at a time. A tolerance of 0 demands equal values, and NaN fails whatever
// the tolerance.
void expectNear(const Triple& actual, const Triple& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

// The round-trip test walks this list, so a new space is covered once it is added here.
const ColourSpaceBody* const allSpaces[] = {&rgbColourSpace, &srgbColourSpace, &xyzColourSpace, &labColourSpace,
                                            &luvColourSpace};

} // namespace

TEST(ColourSpace, LinearRGBFollowsTheSRGBCurve)
{
    // Encoded components are divided by 256, not 255, so full white is 256 and becomes exactly 1.
    expectNear(rgbColourSpace.fromSRGB(Triple(256, 256, 256)), Triple(1, 1, 1), 1e-6f);
    expectNear(rgbColourSpace.fromSRGB(Triple(0, 0, 0)), Triple(0, 0, 0), 0.0f);
    // 10 / 256 lies below the 0.04045 knee: the straight segment.
    const float knee = 10.0f / 256.0f / 12.92f;
    expectNear(rgbColourSpace.fromSRGB(Triple(10, 10, 10)), Triple(knee, knee, knee), 1e-9f);
    // 128 / 256 is on the power segment: ((0.5 + 0.055) / 1.055)^2.4.
    EXPECT_NEAR(rgbColourSpace.fromSRGB(Triple(128, 0, 0)).x, 0.21404f, 1e-5f);
    EXPECT_NEAR(rgbColourSpace.toSRGB(Triple(0.21404f, 0, 0)).x, 128.0f, 1e-3f);
    // 0.002 lies on the straight segment, where encoding is a plain multiplication: 12.92 * 0.002
    // * 256 is about 6.6.
    EXPECT_FLOAT_EQ(rgbColourSpace.toSRGB(Triple(0.002f, 0, 0)).x, 12.92f * 0.002f * 256.0f);
}

TEST(ColourSpace, SRGBCoordinatesAreTheEncodedValues)
{
    const Triple c(30, 140, 250);
    expectNear(srgbColourSpace.fromSRGB(c), c, 0.0f);
    // Leaving this space for linear light is the same decoding that linear RGB applies to encoded
    // input, so the results must match exactly.
    expectNear(srgbColourSpace.toLinear(c), rgbColourSpace.fromSRGB(c), 0.0f);
    expectNear(srgbColourSpace.fromLinear(Triple(1, 1, 1)), Triple(256, 256, 256), 1e-3f);
}

TEST(ColourSpace, WhiteIsLabHundredWithoutChroma)
{
    // The four-digit matrix puts white's Z at 108.9, a hair off the white
    // point: b comes out near -0.01.
    expectNear(labColourSpace.fromLinear(Triple(1, 1, 1)), Triple(100, 0, 0), 0.02f);
    expectNear(labColourSpace.toLinear(Triple(100, 0, 0)), Triple(1, 1, 1), 1e-3f);
    expectNear(labColourSpace.fromSRGB(Triple(256, 256, 256)), Triple(100, 0, 0), 0.02f);
}

TEST(ColourSpace, RedHasItsPublishedCoordinates)
{
    const Triple red(256, 0, 0);
    // With linear red at 1 and the rest at 0, the result is the red column of the RGB to XYZ
    // matrix.
    expectNear(xyzColourSpace.fromSRGB(red), Triple(0.4124f, 0.2126f, 0.0193f), 1e-6f);
    expectNear(labColourSpace.fromSRGB(red), Triple(53.24f, 80.09f, 67.20f), 0.05f);
    // u and v are measured from the reference chromaticity (0.2105, 0.4737).
    expectNear(luvColourSpace.fromSRGB(red), Triple(53.233f, 166.292f, 34.039f), 0.01f);
}

// In the last case L is 10 and v is -61.581 - 1 = -62.581, so v' = -62.581 / 130 + 0.4737, about
// -0.008. Converting back divides by v', which is why values that small or negative need a case of
// their own.
TEST(ColourSpace, BlackInCieluv)
{
    expectNear(luvColourSpace.fromLinear(Triple(0, 0, 0)), Triple(0, 0, 0), 0.0f);
    // Zero lightness has no chromaticity: it reads back as black, never NaN.
    expectNear(luvColourSpace.toLinear(Triple(0, 0, 0)), Triple(0, 0, 0), 0.0f);
    // v' = v / 13L + 0.4737 below 0.00001 is black too.
    expectNear(luvColourSpace.toLinear(Triple(10, 5, -13 * 10 * 0.4737f - 1)), Triple(0, 0, 0), 0.0f);
}

TEST(ColourSpace, EverySpaceRoundTripsColours)
{
    // The set reaches both segments of the curve: 5, 6 and 7 lie below the knee, as 7 / 256 is
    // about 0.027, and one colour has a zero channel.
    const Triple colours[] = {Triple(256, 256, 256), Triple(200, 30, 90), Triple(5, 6, 7), Triple(0, 128, 255),
                              Triple(64, 64, 64)};
    for (const ColourSpaceBody* space : allSpaces) {
        for (const Triple& c : colours) {
            SCOPED_TRACE(testing::Message() << c.x << " " << c.y << " " << c.z);
            // The two tolerances belong to different scales: 0.1 on encoded values up to 256, and
            // 2e-4 on linear values up to 1.
            expectNear(space->toSRGB(space->fromSRGB(c)), c, 0.1f);
            const Triple linear = rgbColourSpace.fromSRGB(c);
            expectNear(space->toLinear(space->fromLinear(linear)), linear, 2e-4f);
        }
    }
}
