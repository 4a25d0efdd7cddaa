/*
 * Checks the FNV hash functions for bytes and for 32-bit words against known values and each
 * other.
 */
#include "foundation/fnv_hash.h"

#include <gtest/gtest.h>

TEST(FnvHash, MatchesPublishedVectors)
{
    // Adding no bytes leaves the basis unchanged.
    EXPECT_EQ(fnv::addBytes(fnv::basis, "", 0), 0x811C9DC5u);
    EXPECT_EQ(fnv::addBytes(fnv::basis, "a", 1), 0xE40C292Cu);
    EXPECT_EQ(fnv::addBytes(fnv::basis, "foobar", 6), 0xBF9CF968u);
}

TEST(FnvHash, FeedsWordsLeastSignificantByteFirst)
{
    const unsigned char bytes[4] = {0x78, 0x56, 0x34, 0x12};
    EXPECT_EQ(fnv::addWord(fnv::basis, 0x12345678u), fnv::addBytes(fnv::basis, bytes, 4));
}
