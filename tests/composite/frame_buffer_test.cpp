/*
 * Checks that packed 24- and 32-bit bitmaps land in a frame buffer upright and in red, green, blue
 * order, and that unreadable ones are refused. A bitmap is built in memory from a colour formula,
 * copied, and the buffer is then compared with the same formula, so no stored picture is needed.
 * The caller owns the buffer, and its size and old pixels carry over from one copy to the next,
 * which the growth test relies on. Refusals arrive as exceptions, which a helper turns into their
 * message text.
 */
#include "composite/frame_buffer.h"
#include "foundation/bitmap_header.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

// A distinct colour for every pixel, so that a skew or a swap shows.
unsigned char channel(int row, int column, int c)
{
    // The casts wrap the values modulo 256: red at row 0, column 720 is 2160 - 8 * 256 = 112.
    switch (c) {
    case 0:
        return static_cast<unsigned char>(3 * column + row); // red
    case 1:
        return static_cast<unsigned char>(column / 7 + 11 * row); // green
    default:
        return static_cast<unsigned char>(column ^ (row * 29)); // blue
    }
}

// A packed bitmap of the test picture; padding and unused bytes hold 0xEE.
std::vector<unsigned char> bitmap(int width, int rows, int bitCount, bool bottomUp)
{
    const int bytesPerPixel = bitCount / 8;
    // Rows are rounded up to a multiple of 4 bytes: 5 pixels of 24 bits take 15 bytes and get a
    // stride of 16, while 32-bit rows never need padding.
    const int stride = (width * bytesPerPixel + 3) / 4 * 4;
    std::vector<unsigned char> bytes(BitmapHeader::size + static_cast<std::size_t>(stride) * rows, 0xEE);
    BitmapHeader header;
    header.width = width;
    // A negative height marks a top-down bitmap, whose first stored row is the top one. Bottom-up,
    // row 0 of 5 goes into the last slot, 4.
    header.height = bottomUp ? rows : -rows;
    header.bitCount = static_cast<std::uint16_t>(bitCount);
    header.write(bytes.data());
    for (int r = 0; r < rows; ++r) {
        unsigned char* row = bytes.data() + BitmapHeader::size + stride * (bottomUp ? rows - 1 - r : r);
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k)
                row[bytesPerPixel * c + k] = channel(r, c, 2 - k); // blue, green, red
    }
    return bytes;
}

// ASSERT_EQ leaves only this function at the first wrong byte; the calling test goes on.
void expectPicture(const FrameBuffer& buffer, int width, int rows)
{
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k)
                ASSERT_EQ(buffer.row(r)[3 * c + k], channel(r, c, k)) << "row " << r << " column " << c;
}

// An empty result means that the copy threw nothing. Exceptions of other types pass through and
// fail the test.
String messageOf(const std::vector<unsigned char>& bytes, FrameBuffer& buffer)
{
    try {
        copyBitmap(bytes.data(), bytes.size(), buffer);
    } catch (const Exception& e) {
        return e.message();
    }
    return String();
}

} // namespace

TEST(FrameBuffer, CopiesBitmapsOfEachLayoutUprightInRedGreenBlueOrder)
{
    // 642 pixels: 24-bit rows of 1926 bytes are padded to 1928.
    for (int bitCount : {24, 32})
        for (bool bottomUp : {true, false}) {
            SCOPED_TRACE(testing::Message() << bitCount << " bits, " << (bottomUp ? "bottom-up" : "top-down"));
            FrameBuffer buffer = frameBuffer(768, 525);
            const std::vector<unsigned char> bytes = bitmap(642, 5, bitCount, bottomUp);
            copyBitmap(bytes.data(), bytes.size(), buffer);
            EXPECT_EQ(buffer.width(), 768);
            EXPECT_EQ(buffer.height(), 525);
            expectPicture(buffer, 642, 5);
            // Pixels no frame covers stay black.
            EXPECT_EQ(buffer.row(0)[3 * 642], 0);
            EXPECT_EQ(buffer.row(5)[0], 0);
        }
}

TEST(FrameBuffer, GrowsTheBufferForALargerFrameAndKeepsItForSmallerOnes)
{
    FrameBuffer buffer = frameBuffer(768, 525);
    const std::vector<unsigned char> large = bitmap(800, 600, 24, true);
    copyBitmap(large.data(), large.size(), buffer);
    EXPECT_EQ(buffer.width(), 800);
    EXPECT_EQ(buffer.height(), 600);
    expectPicture(buffer, 800, 600);

    // A smaller frame overwrites only its own top-left pixels.
    std::vector<unsigned char> small = bitmap(720, 480, 24, true);
    std::fill(small.begin() + BitmapHeader::size, small.end(), 0);
    copyBitmap(small.data(), small.size(), buffer);
    EXPECT_EQ(buffer.width(), 800);
    EXPECT_EQ(buffer.row(0)[0], 0);
    // The first pixel right of the small frame still holds 112 from the large one; a cleared or
    // reallocated buffer would give 0. Likewise row 480, just below it, holds 480 - 256 = 224.
    EXPECT_EQ(buffer.row(0)[3 * 720], channel(0, 720, 0));
    EXPECT_EQ(buffer.row(480)[0], channel(480, 0, 0));
}

TEST(FrameBuffer, RefusesBitmapsItCannotRead)
{
    FrameBuffer buffer = frameBuffer(768, 525);
    for (int bitCount : {1, 8, 16, 48}) {
        std::vector<unsigned char> bytes = bitmap(16, 2, 24, true);
        // Byte 14 is the low byte of the header's bit count. Only the header changes: at 48 bits
        // the pixel data is also too short, yet the message has to be the one about pixel size.
        bytes[14] = static_cast<unsigned char>(bitCount);
        EXPECT_EQ(messageOf(bytes, buffer), String("Don't know how to decode this pixel size yet")) << bitCount;
    }
    // A bitmap shorter than its header says is refused, not read beyond its end.
    std::vector<unsigned char> truncated = bitmap(642, 5, 32, false);
    // The byte cut off is the unused fourth byte of the last pixel, and even that has to be
    // present.
    truncated.resize(truncated.size() - 1);
    EXPECT_FALSE(messageOf(truncated, buffer).empty());
    EXPECT_FALSE(messageOf(std::vector<unsigned char>(39, 0), buffer).empty());
    std::vector<unsigned char> empty = bitmap(16, 2, 24, true);
    BitmapHeader header = BitmapHeader::read(empty.data());
    header.width = 0;
    header.write(empty.data());
    EXPECT_FALSE(messageOf(empty, buffer).empty());
    // An absurd size is refused before anything is allocated.
    header.width = 1 << 30;
    // A 24-bit row of 1 << 30 pixels takes 3221225472 bytes, more than a signed 32-bit integer
    // holds.
    header.height = 1 << 30;
    header.write(empty.data());
    EXPECT_FALSE(messageOf(empty, buffer).empty());
}

TEST(FrameBuffer, StartsBlackAndRefusesImpossibleSizes)
{
    const FrameBuffer buffer = frameBuffer(768, 525);
    EXPECT_EQ(buffer.stride(), 2304);
    for (int r = 0; r < 525; ++r)
        ASSERT_TRUE(
            std::all_of(buffer.row(r), buffer.row(r) + buffer.stride(), [](unsigned char b) { return b == 0; }));
    EXPECT_THROW(frameBuffer(-1, 10), Exception);
    // This would need 30000000000 bytes, beyond 32-bit arithmetic, although each side alone is an
    // ordinary int.
    EXPECT_THROW(frameBuffer(100000, 100000), Exception);
}
