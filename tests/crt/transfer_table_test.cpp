/*
 * Pins the table between 8-bit codes and linear light in both directions: decode() gives the light
 * of a code, encode() the code of a float, clamped to 0..255. Values at the ends are compared
 * exactly, those on the curve within a tolerance.
 */
#include "crt/transfer_table.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(TransferTable, DecodesEndpointsAndCurve)
{
    const TransferTable table;
    EXPECT_EQ(table.decode(0), 0.0f);
    EXPECT_EQ(table.decode(255), 1.0f);
    // Below the knee the curve is linear: code 10 is 10 / 255 / 12.92.
    EXPECT_FLOAT_EQ(table.decode(10), 10.0f / 255.0f / 12.92f);
    EXPECT_NEAR(table.decode(128), 0.2158605f, 1e-6f);
    for (int i = 1; i < 256; ++i)
        EXPECT_LT(table.decode(i - 1), table.decode(i)) << i;
}

TEST(TransferTable, ShowClippingInvertsOnlyTheEnds)
{
    const TransferTable plain(false);
    const TransferTable marked(true);
    EXPECT_EQ(marked.decode(0), 1.0f);
    EXPECT_EQ(marked.decode(255), 0.0f);
    for (int i = 1; i < 255; ++i)
        EXPECT_EQ(marked.decode(i), plain.decode(i)) << i;
}

TEST(TransferTable, EncodingClampsOutOfRangeLight)
{
    const TransferTable table;
    EXPECT_EQ(table.encode(-0.5f), 0);
    // A NaN fails every ordered comparison, so a clamp that tests only for too small and too large
    // would let it through.
    EXPECT_EQ(table.encode(std::numeric_limits<float>::quiet_NaN()), 0);
    EXPECT_EQ(table.encode(1.0f), 255);
    EXPECT_EQ(table.encode(7.0f), 255);
    EXPECT_EQ(table.encode(std::numeric_limits<float>::infinity()), 255);
    EXPECT_EQ(TransferTable::encodingIndex(1.0f), 6589);
}

TEST(TransferTable, RoundTripsEveryCode)
{
    // Quantising light in 1/6589.2 steps loses nothing an 8-bit code can show.
    const TransferTable table;
    for (int code = 0; code < 256; ++code)
        EXPECT_NEAR(table.encode(table.decode(code)), code, 1) << code;
    // The added 1e-6, under a hundredth of a step, lifts light lying just below a step's edge; the
    // code must then come back exactly.
    for (int code = 16; code < 256; ++code)
        EXPECT_EQ(table.encode(table.decode(code) + 1e-6f), code) << code;
}
