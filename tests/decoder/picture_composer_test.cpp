/*
 * Exercises PictureComposer in both directions: storeLine turns a line of 8-bit codes into floats
 * in one row of a FloatImage, and encodeFrame turns a float image into bitmap bytes. The storeLine
 * tests write through the view of a GuardedImage, then compare its floats with expected values and
 * look whether the sentinels survived. The encodeFrame test compares the complete byte buffer, row
 * padding included. Each test builds its own table, composer and buffers, so no state passes
 * between them.
 */
#include "decoder/picture_composer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// An input image with a guard of sentinel floats after every row and after
// the last one, so that a write beyond a row shows.
struct GuardedImage
{
    static constexpr float sentinel = -7.0f;
    static constexpr int guard = 4;

    GuardedImage(int width, int height)
        : width(width), height(height), floatsPerRow(3 * width + guard),
          floats(static_cast<std::size_t>(floatsPerRow * height + guard), sentinel)
    {
    }
    // The row step is in bytes and includes the guard: a width of 4 gives 3 * 4 + 4 = 16 floats,
    // 64 bytes. The view points into floats, so the image must outlive it.
    FloatImage view()
    {
        return FloatImage{floats.data(), static_cast<std::ptrdiff_t>(floatsPerRow * sizeof(float)), width,
                          height};
    }
    float at(int x, int y, int c) const { return floats[static_cast<std::size_t>(y * floatsPerRow + 3 * x + c)]; }
    bool guardsIntact() const
    {
        // The loop runs one step past the last row. For y == height there are no pixels, so the
        // closing guard starts at offset 0 instead of 3 * width.
        for (int y = 0; y <= height; ++y)
            for (int g = 0; g < guard; ++g)
                if (floats[static_cast<std::size_t>(y * floatsPerRow + (y < height ? 3 * width : 0) + g)] != sentinel)
                    return false;
        return true;
    }

    // floatsPerRow must stay declared before floats, whose size is computed from it during
    // initialisation.
    int width, height, floatsPerRow;
    std::vector<float> floats;
};

TEST(PictureComposer, LinearisesEachCodeThroughTheTransferTable)
{
    const TransferTable table;
    const PictureComposer composer(table, 4, 10);
    GuardedImage image(4, 2);
    const std::vector<unsigned char> rgb{0, 255, 128, 1, 2, 3, 100, 150, 200, 254, 253, 252};
    composer.storeLine(rgb.data(), 1, image.view());
    // Pixel i / 3, channel i % 3: i = 7 reads code 150 and expects it in pixel 2, channel 1.
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image.at(i / 3, 1, i % 3), table.decode(rgb[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(image.at(0, 0, 0), GuardedImage::sentinel) << "row 0 was not the line's row";
    EXPECT_TRUE(image.guardsIntact());
}

TEST(PictureComposer, ColumnsBeyondTheDecodedLineReadZero)
{
    // The renderer wants more columns than the decoder made (overscan 0.2).
    const TransferTable table;
    const PictureComposer composer(table, 2, 10);
    GuardedImage image(5, 1);
    const std::vector<unsigned char> rgb(6, 255);
    // Columns 2 to 4 start as sentinels, so reading zero there proves that storeLine clears them
    // and does not merely skip them.
    composer.storeLine(rgb.data(), 0, image.view());
    for (int x = 0; x < 5; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(image.at(x, 0, c), x < 2 ? 1.0f : 0.0f) << x;
    EXPECT_TRUE(image.guardsIntact());
}

TEST(PictureComposer, CopiesOnlyTheColumnsTheImageHas)
{
    const TransferTable table;
    const PictureComposer composer(table, 896, 10);
    GuardedImage image(3, 1);
    const std::vector<unsigned char> rgb(3 * 896, 255);
    composer.storeLine(rgb.data(), 0, image.view());
    // The last float of the row; the next one is already guard.
    EXPECT_EQ(image.at(2, 0, 2), 1.0f);
    EXPECT_TRUE(image.guardsIntact());
}

TEST(PictureComposer, DropsLinesBeyondTheStoredCountOrTheImage)
{
    const TransferTable table;
    const std::vector<unsigned char> rgb(3 * 4, 255);
    struct Case { int storedLines, imageRows, line; bool written; };
    for (const Case c : {Case{3, 5, 2, true}, Case{3, 5, 3, false}, Case{8, 2, 1, true},
                         Case{8, 2, 2, false}, Case{8, 2, -1, false}}) {
        const PictureComposer composer(table, 4, c.storedLines);
        GuardedImage image(4, c.imageRows);
        composer.storeLine(rgb.data(), c.line, image.view());
        bool any = false;
        // Code 255 decodes to 1.0 and the untouched image holds -7.0, so one float of 1.0 is
        // enough to show a write.
        for (float f : image.floats)
            any = any || f == 1.0f;
        EXPECT_EQ(any, c.written) << "stored " << c.storedLines << " rows " << c.imageRows << " line " << c.line;
        EXPECT_TRUE(image.guardsIntact());
    }
}

TEST(PictureComposer, EncodesTheOutputBottomUpInBlueGreenRedOrder)
{
    const TransferTable table;
    // Built for zero columns and lines, yet it encodes the full 2 by 2 frame: encodeFrame takes
    // the size from its arguments.
    const PictureComposer composer(table, 0, 0);
    // Two rows of two pixels; the top row is dark red and green, the bottom
    // row full blue and out-of-range values that the table clamps.
    std::vector<float> pixels{0.2f, 0, 0, 0, 0.5f, 0, 0, 0, 1.0f, 2.0f, -1.0f, 0.0f};
    const FloatImage output{pixels.data(), 6 * sizeof(float), 2, 2};
    const int stride = 8; // 6 bytes padded to 4
    // The fill shows up in the two padding bytes of each row, which must stay as they were.
    std::vector<unsigned char> bits(2 * stride, 0xAA);
    composer.encodeFrame(output, Bitmap{bits.data(), stride, 2, 2});

    const std::vector<unsigned char> expected{
        // bitmap row 0 = output row 1 (the bottom)
        255, 0, 0, 0, 0, 255, 0xAA, 0xAA,
        // bitmap row 1 = output row 0 (the top)
        0, 0, table.encode(0.2f), 0, table.encode(0.5f), 0, 0xAA, 0xAA};
    EXPECT_EQ(bits, expected);
}

} // namespace
