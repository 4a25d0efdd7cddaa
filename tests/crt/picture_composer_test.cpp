#include "crt/picture_composer.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>
#include <vector>

namespace {

constexpr float sentinel = -7.0f;

// A renderer image whose row padding holds sentinels, so that a write
// beyond a row's pixels shows (the sanitizer sees writes beyond the image).
FloatImage markedImage(int width, int rows)
{
    FloatImage image;
    image.resize(width, rows);
    for (int y = 0; y < rows; ++y)
        for (std::ptrdiff_t i = 0; i < image.rowFloats(); ++i)
            image.row(y)[i] = i < 3 * width ? 0.5f : sentinel;
    return image;
}

bool paddingIntact(const FloatImage& image)
{
    for (int y = 0; y < image.rows(); ++y)
        for (std::ptrdiff_t i = 3 * image.width(); i < image.rowFloats(); ++i)
            if (image.row(y)[i] != sentinel)
                return false;
    return true;
}

TEST(PictureComposer, LinearisesEachCodeThroughTheTransferTable)
{
    const TransferTable table;
    const PictureComposer composer(table, 4, 10);
    FloatImage image = markedImage(4, 2);
    const std::vector<unsigned char> rgb{0, 255, 128, 1, 2, 3, 100, 150, 200, 254, 253, 252};
    composer.storeLine(rgb.data(), 1, image);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(image.row(1)[i], table.decode(rgb[static_cast<std::size_t>(i)])) << i;
    EXPECT_EQ(image.row(0)[0], 0.5f) << "row 0 is not the line's row";
    EXPECT_TRUE(paddingIntact(image));

    // Every code, in a line long enough to be taken several at a time.
    const PictureComposer longer(table, 87, 10);
    FloatImage wide = markedImage(87, 1);
    std::vector<unsigned char> all(3 * 87);
    for (std::size_t i = 0; i < all.size(); ++i)
        all[i] = static_cast<unsigned char>(255 - i % 256);
    longer.storeLine(all.data(), 0, wide);
    for (std::size_t i = 0; i < all.size(); ++i)
        ASSERT_EQ(wide.row(0)[i], table.decode(all[i])) << i;
    EXPECT_TRUE(paddingIntact(wide));
}

TEST(PictureComposer, ColumnsBeyondTheDecodedLineReadZero)
{
    // The renderer wants more columns than the decoder made (overscan 0.2).
    const TransferTable table;
    const PictureComposer composer(table, 2, 10);
    FloatImage image = markedImage(5, 1);
    const std::vector<unsigned char> rgb(6, 255);
    composer.storeLine(rgb.data(), 0, image);
    for (int i = 0; i < 15; ++i)
        EXPECT_EQ(image.row(0)[i], i < 6 ? 1.0f : 0.0f) << i;
    EXPECT_TRUE(paddingIntact(image));
}

TEST(PictureComposer, CopiesOnlyTheColumnsTheImageHas)
{
    const TransferTable table;
    const PictureComposer composer(table, 896, 10);
    FloatImage image = markedImage(3, 1);
    const std::vector<unsigned char> rgb(3 * 896, 255);
    composer.storeLine(rgb.data(), 0, image);
    EXPECT_EQ(image.row(0)[8], 1.0f);
    EXPECT_TRUE(paddingIntact(image));
}

TEST(PictureComposer, DropsLinesBeyondTheStoredCountOrTheImage)
{
    const TransferTable table;
    const std::vector<unsigned char> rgb(3 * 4, 255);
    struct Case
    {
        int storedLines, imageRows, line;
        bool written;
    };
    for (const Case c : {Case{3, 5, 2, true}, Case{3, 5, 3, false}, Case{8, 2, 1, true}, Case{8, 2, 2, false},
                         Case{8, 2, -1, false}}) {
        const PictureComposer composer(table, 4, c.storedLines);
        FloatImage image = markedImage(4, c.imageRows);
        composer.storeLine(rgb.data(), c.line, image);
        bool any = false;
        for (int y = 0; y < image.rows(); ++y)
            any = any || image.row(y)[0] == 1.0f;
        EXPECT_EQ(any, c.written) << "stored " << c.storedLines << " rows " << c.imageRows << " line " << c.line;
        EXPECT_TRUE(paddingIntact(image));
    }
}

TEST(PictureComposer, EncodesTheOutputBottomUpInBlueGreenRedOrder)
{
    const TransferTable table;
    const PictureComposer composer(table, 0, 0);
    // Two rows of two pixels: dark red and mid green on top; full blue and
    // out-of-range values that the table clamps at the bottom.
    FloatImage output;
    output.resize(2, 2);
    const float top[] = {0.2f, 0, 0, 0, 0.5f, 0};
    const float bottom[] = {0, 0, 1.0f, 2.0f, -1.0f, 0.0f};
    std::copy(std::begin(top), std::end(top), output.row(0));
    std::copy(std::begin(bottom), std::end(bottom), output.row(1));
    const int stride = 8; // 6 bytes padded to 4
    std::vector<unsigned char> bits(2 * stride, 0xAA);
    composer.encodeFrame(output, Bitmap{bits.data(), stride, 2, 2});

    const std::vector<unsigned char> expected{
        // bitmap row 0 is the bottom row of the picture
        255, 0, 0, 0, 0, 255, 0xAA, 0xAA, 0, 0, table.encode(0.2f), 0, table.encode(0.5f), 0, 0xAA, 0xAA};
    EXPECT_EQ(bits, expected);
}

} // namespace

namespace {

TEST(PictureComposer, EncodesEveryLightAsTheTransferTableDoes)
{
    const TransferTable table;
    const PictureComposer composer(table, 0, 0);
    std::vector<float> lights{-1e30f,
                              -1.0f,
                              -0.0f,
                              0.0f,
                              1e-7f,
                              0.5f,
                              0.99999f,
                              1.0f,
                              1.5f,
                              1e30f,
                              std::numeric_limits<float>::quiet_NaN(),
                              std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity()};
    for (int j = 0; j <= TransferTable::encodingSize; ++j)
        for (float offset : {-0.5f, 0.0f, 0.5f})
            lights.push_back((static_cast<float>(j) + offset) / 6589.2f);
    while (lights.size() % 3 != 0)
        lights.push_back(0.0f);
    const int width = static_cast<int>(lights.size() / 3);
    FloatImage output;
    output.resize(width, 1);
    std::copy(lights.begin(), lights.end(), output.row(0));
    const int stride = (3 * width + 3) & ~3;
    std::vector<unsigned char> bits(static_cast<std::size_t>(stride));
    composer.encodeFrame(output, Bitmap{bits.data(), stride, width, 1});
    for (int x = 0; x < width; ++x)
        for (int c = 0; c < 3; ++c)
            ASSERT_EQ(bits[static_cast<std::size_t>(3 * x + 2 - c)],
                      table.encode(lights[static_cast<std::size_t>(3 * x + c)]))
                << "light " << lights[static_cast<std::size_t>(3 * x + c)];
}

} // namespace

namespace {

// Pixels are encoded four at a time and the rest one at a time: every
// width around those groups, the bitmap narrower or wider than the image,
// matches the table pixel by pixel and leaves the bytes beyond the row and
// in the rows the image does not reach as they were.
TEST(PictureComposer, EncodesEveryWidthPixelByPixel)
{
    const TransferTable table;
    const PictureComposer composer(table, 0, 0);
    struct Case
    {
        int imageWidth, bitmapWidth;
    };
    for (const Case c :
         {Case{1, 1}, Case{3, 3}, Case{4, 4}, Case{5, 5}, Case{7, 7}, Case{8, 8}, Case{9, 9}, Case{9, 6}, Case{5, 8}}) {
        constexpr int imageRows = 3;
        constexpr int bitmapRows = 4;
        FloatImage output;
        output.resize(c.imageWidth, imageRows);
        for (int y = 0; y < imageRows; ++y)
            for (int i = 0; i < 3 * c.imageWidth; ++i)
                output.row(y)[i] = static_cast<float>((37 * (i + 11 * y)) % 29) / 20.0f - 0.2f;
        const int stride = 3 * c.bitmapWidth + 5;
        std::vector<unsigned char> bits(static_cast<std::size_t>(stride * bitmapRows), 0xAA);
        composer.encodeFrame(output, Bitmap{bits.data(), stride, c.bitmapWidth, bitmapRows});

        std::vector<unsigned char> expected(bits.size(), 0xAA);
        const int columns = std::min(c.imageWidth, c.bitmapWidth);
        for (int y = 0; y < std::min(imageRows, bitmapRows); ++y)
            for (int x = 0; x < columns; ++x)
                for (int channel = 0; channel < 3; ++channel)
                    expected[static_cast<std::size_t>(stride * (bitmapRows - 1 - y) + 3 * x + 2 - channel)] =
                        table.encode(output.row(y)[3 * x + channel]);
        EXPECT_EQ(bits, expected) << "image " << c.imageWidth << " bitmap " << c.bitmapWidth;
    }
}

} // namespace

namespace {

// Encoding a frame strip by strip, in strips of any width (cutting pixels
// anywhere), gives exactly the bitmap of encoding it whole.
TEST(PictureComposer, EncodesStripsAsTheWholeFrame)
{
    const TransferTable table;
    const PictureComposer composer(table, 0, 0);
    constexpr int width = 23;
    constexpr int rows = 3;
    FloatImage output;
    output.resize(width, rows);
    for (int y = 0; y < rows; ++y)
        for (std::ptrdiff_t i = 0; i < output.rowFloats(); ++i)
            output.row(y)[i] = static_cast<float>((53 * (i + 7 * y)) % 31) / 24.0f - 0.1f;
    const int stride = 3 * width + 3;
    std::vector<unsigned char> whole(static_cast<std::size_t>(stride * rows), 0xAA);
    composer.encodeFrame(output, Bitmap{whole.data(), stride, width, rows});
    for (const std::ptrdiff_t strip : {1, 2, 3, 4, 5, 7, 13, 256}) {
        std::vector<unsigned char> strips(whole.size(), 0xAA);
        for (std::ptrdiff_t first = 0; first < output.rowFloats(); first += strip)
            composer.encodeColumns(output, Bitmap{strips.data(), stride, width, rows}, first,
                                   std::min(first + strip, output.rowFloats()));
        EXPECT_EQ(strips, whole) << "strips of " << strip;
    }
}

} // namespace

namespace {

// Any range of floats, starting and ending at every place within a pixel
// and leaving every remainder of whole pixels, writes exactly the bytes of
// encoding each float on its own (float i to byte 3 * (i / 3) + 2 - i % 3),
// among them lights below 0, above 1, NaN and exactly at the table's steps,
// and leaves every other byte of the bitmap as it was.
TEST(PictureComposer, EncodesAnyRangeAsEachFloatOnItsOwn)
{
    const TransferTable table;
    const PictureComposer composer(table, 0, 0);
    constexpr int width = 37;
    constexpr int rows = 2;
    const std::vector<float> edges{-1.0f,
                                   -0.0f,
                                   0.0f,
                                   1.0f,
                                   1.0001f,
                                   3.0f,
                                   1e-9f,
                                   std::numeric_limits<float>::quiet_NaN(),
                                   std::numeric_limits<float>::infinity(),
                                   -std::numeric_limits<float>::infinity(),
                                   1.0f / 6589.2f,
                                   6588.0f / 6589.2f,
                                   6589.0f / 6589.2f,
                                   2.5f / 6589.2f};
    std::mt19937 random(3);
    std::uniform_real_distribution<float> uniform(-0.2f, 1.2f);
    FloatImage output;
    output.resize(width, rows);
    for (int y = 0; y < rows; ++y)
        for (int i = 0; i < 3 * width; ++i)
            output.row(y)[i] = i % 5 == y ? edges[static_cast<std::size_t>(i / 5) % edges.size()] : uniform(random);
    const std::ptrdiff_t stride = 3 * width + 1;
    std::vector<unsigned char> before(static_cast<std::size_t>(stride * rows));
    for (std::size_t k = 0; k < before.size(); ++k)
        before[k] = static_cast<unsigned char>(37 * k + 11);

    for (std::ptrdiff_t first = 0; first < 9; ++first)
        for (std::ptrdiff_t end = first; end <= 3 * width; ++end) {
            std::vector<unsigned char> expected = before;
            for (int y = 0; y < rows; ++y)
                for (std::ptrdiff_t i = first; i < end; ++i)
                    expected[static_cast<std::size_t>(stride * (rows - 1 - y) + 3 * (i / 3) + 2 - i % 3)] =
                        table.encode(output.row(y)[i]);
            std::vector<unsigned char> bits = before;
            composer.encodeColumns(output, Bitmap{bits.data(), stride, width, rows}, first, end);
            ASSERT_EQ(bits, expected) << "floats " << first << " to " << end;
        }
}

} // namespace
