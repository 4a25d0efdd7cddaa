/*
 * Checks the sine integral against known values, its odd symmetry, its continuity at 10 and its
 * limit of half pi.
 */
#include "foundation/sine_integral.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(SineIntegral, KnownValuesAndSymmetry)
{
    EXPECT_EQ(sineIntegral(0.0f), 0.0f);
    EXPECT_NEAR(sineIntegral(1.0f), 0.946083f, 2e-6f);
    EXPECT_NEAR(sineIntegral(5.0f), 1.549931f, 2e-5f);
    EXPECT_NEAR(sineIntegral(10.0f), 1.658348f, 1e-4f);
    for (float x : {0.5f, 3.0f, 9.99f, 10.0f, 42.0f})
        EXPECT_EQ(sineIntegral(-x), -sineIntegral(x)) << x;
}

TEST(SineIntegral, SeriesAndExpansionMeetAtTen) { EXPECT_NEAR(sineIntegral(9.9999f), sineIntegral(10.0f), 1e-4f); }

// The distance from the limit is about 1/x at most, which the tolerances follow.
TEST(SineIntegral, TendsToHalfPi)
{
    EXPECT_NEAR(sineIntegral(1.0e4f), 1.5707964f, 1e-4f);
    EXPECT_NEAR(sineIntegral(1.0e7f), 1.5707964f, 1e-6f);
}
