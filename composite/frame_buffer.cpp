/*
 * Turns decoded bitmaps, stored blue, green, red, into upright rows of red, green, blue. A header,
 * where there is one, is checked first and reduced to a layout; each row then goes through one
 * pixel routine, which uses a vector kernel where it can and a plain loop for the rest. Pixels go
 * straight into the frame buffer or into a plain picture that is copied later. Either way the
 * buffer is grown before its rows are addressed, and growing is also where a too large picture is
 * refused.
 */
#include "composite/frame_buffer.h"

#include "foundation/bitmap_header.h"
#include "foundation/exception.h"
#include "foundation/processor_features.h"
#include "foundation/string.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// Frames larger than this in either direction are refused rather than
// allocated.
constexpr std::int64_t largestSide = 16384;

// With both sides at most 16384 the product is at most 268435456 and fits an int, so the check has
// to come before the multiplication. A side of zero passes and gives no pixels.
int pixelCount(int width, int height)
{
    if (width < 0 || height < 0 || width > largestSide || height > largestSide)
        throw Exception(String("Frame size ") + decimal(width) + " x " + decimal(height) + " is not supported");
    return width * height;
}

} // namespace

// The size check runs in the first initializer, so a refused size allocates nothing. _first points
// into _pixels and relies on that member being declared, and so built, before it.
FrameBuffer::FrameBuffer(int width, int height)
    : _pixels(pixelCount(width, height)), _width(width), _height(height),
      _first(reinterpret_cast<unsigned char*>(_pixels.data()))
{
    static_assert(sizeof(Vector3<unsigned char>) == 3, "pixels are packed");
}

FrameBuffer frameBuffer(int width, int height) { return FrameBuffer(width, height); }

void growFrameBuffer(FrameBuffer& buffer, int width, int height)
{
    if (buffer.width() >= width && buffer.height() >= height)
        return;
    // A 640 x 480 buffer asked for 320 x 576 becomes 640 x 576. If the new size is refused, the
    // exception leaves before the assignment and the old buffer stays.
    buffer = frameBuffer(std::max(buffer.width(), width), std::max(buffer.height(), height));
}

namespace {

// The checked layout of a packed bitmap.
struct BitmapLayout
{
    std::int64_t width = 0;
    std::int64_t rows = 0;
    std::int64_t bytesPerPixel = 0;
    std::int64_t stride = 0;
    bool bottomUp = false;
};

BitmapLayout bitmapLayout(const unsigned char* bitmap, std::size_t size)
{
    if (size < static_cast<std::size_t>(BitmapHeader::size))
        throw Exception("Decoded frame is shorter than its header");
    const BitmapHeader header = BitmapHeader::read(bitmap);
    if (header.bitCount != 24 && header.bitCount != 32)
        throw Exception("Don't know how to decode this pixel size yet");
    const std::int64_t width = header.width;
    // Widened before the sign is turned, because the most negative 32-bit height has no positive
    // counterpart in 32 bits.
    const std::int64_t rows = header.height < 0 ? -std::int64_t(header.height) : header.height;
    if (width <= 0 || rows == 0)
        throw Exception("Decoded frame has no pixels");
    const std::int64_t bytesPerPixel = header.bitCount / 8;
    // Rows of device-independent bitmaps are padded to a multiple of 4 bytes.
    const std::int64_t stride = (width * bytesPerPixel + 3) / 4 * 4;
    // The last row's padding counts too: 5 x 2 pixels of 24 bits have a stride of 16 (15 rounded
    // up) and need 40 + 32 = 72 bytes.
    if (static_cast<std::uint64_t>(BitmapHeader::size + stride * rows) > size)
        throw Exception("Decoded frame is shorter than its rows");
    return {width, rows, bytesPerPixel, stride, header.height > 0};
}

// Whether rows of 24-bit pixels are turned by the vector kernel.
bool swapsInVectors()
{
    if constexpr (x86Vectors)
        return vectorLevel() == VectorLevel::avx2;
    return false;
}

// `width` pixels of `bytesPerPixel` bytes, blue, green, red first, into
// `target` as red, green, blue.
void unpackPixels(const unsigned char* source, std::int64_t width, std::int64_t bytesPerPixel, bool vectors,
                  unsigned char* target)
{
    std::int64_t c = 0;
    // The kernel's shuffle expects three bytes a pixel, so 32-bit rows go wholly through the loop
    // below. The kernel also stops early: of 12 pixels it does 10, and the loop does the last 2.
    if (vectors && bytesPerPixel == 3 && width <= INT32_MAX)
        c = frame_buffer_kernels::swapRedAndBlue_avx2(source, static_cast<int>(width), target);
    source += c * bytesPerPixel;
    target += c * 3;
    for (; c < width; ++c, source += bytesPerPixel, target += 3) {
        target[0] = source[2]; // blue, green, red in the bitmap
        target[1] = source[1];
        target[2] = source[0];
    }
}

// Row r of the picture (from the top) into `target`, red, green, blue.
void unpackRow(const unsigned char* bitmap, const BitmapLayout& layout, std::int64_t r, bool vectors,
               unsigned char* target)
{
    // Of 3 bottom-up rows, r = 0 reads stored row 2, the last in memory.
    const unsigned char* source =
        bitmap + BitmapHeader::size + layout.stride * (layout.bottomUp ? layout.rows - 1 - r : r);
    unpackPixels(source, layout.width, layout.bytesPerPixel, vectors, target);
}

void growFor(FrameBuffer& buffer, std::int64_t width, std::int64_t rows)
{
    // A side beyond the limit is cut to 16385, which fits an int and is still too large, so the
    // size check throws and its message shows 16385.
    growFrameBuffer(buffer, static_cast<int>(std::min(width, largestSide + 1)),
                    static_cast<int>(std::min(rows, largestSide + 1)));
}

} // namespace

void copyBitmap(const unsigned char* bitmap, std::size_t size, FrameBuffer& buffer)
{
    const BitmapLayout layout = bitmapLayout(bitmap, size);
    growFor(buffer, layout.width, layout.rows);
    const bool vectors = swapsInVectors();
    for (std::int64_t r = 0; r < layout.rows; ++r)
        unpackRow(bitmap, layout, r, vectors, buffer.row(static_cast<int>(r)));
}

void unpackBitmap(const unsigned char* bitmap, std::size_t size, PlainPicture& picture)
{
    const BitmapLayout layout = bitmapLayout(bitmap, size);
    picture.width = static_cast<int>(std::min(layout.width, largestSide + 1));
    picture.rows = static_cast<int>(std::min(layout.rows, largestSide + 1));
    picture.rgb.clear();
    // A picture no frame buffer takes is refused by copyPicture, which
    // names the size the buffer would have had.
    if (layout.width > largestSide || layout.rows > largestSide)
        return;
    const auto rowBytes = static_cast<std::size_t>(3 * layout.width);
    picture.rgb.resize(rowBytes * static_cast<std::size_t>(layout.rows));
    const bool vectors = swapsInVectors();
    for (std::int64_t r = 0; r < layout.rows; ++r)
        unpackRow(bitmap, layout, r, vectors, picture.rgb.data() + rowBytes * static_cast<std::size_t>(r));
}

void unpackRows(const unsigned char* rows, std::ptrdiff_t stride, int width, int height, PlainPicture& picture)
{
    if (width <= 0 || height <= 0)
        throw Exception("Decoded frame has no pixels");
    picture.width = static_cast<int>(std::min<std::int64_t>(width, largestSide + 1));
    picture.rows = static_cast<int>(std::min<std::int64_t>(height, largestSide + 1));
    if (width > largestSide || height > largestSide) {
        // Emptied here because the early return would otherwise leave the last picture's pixels
        // beside the new size.
        picture.rgb.clear();
        return;
    }
    // Every byte is written, so the memory of the last picture is reused as it is.
    const auto rowBytes = static_cast<std::size_t>(3 * width);
    picture.rgb.resize(rowBytes * static_cast<std::size_t>(height));
    const bool vectors = swapsInVectors();
    for (int r = 0; r < height; ++r)
        unpackPixels(rows + stride * r, width, 3, vectors, picture.rgb.data() + rowBytes * static_cast<std::size_t>(r));
}

void copyPicture(const PlainPicture& picture, FrameBuffer& buffer)
{
    // Has to come before the copy: a picture marked 16385 wide or high has no bytes in rgb, and
    // the throw here keeps the loop from reading them.
    growFor(buffer, picture.width, picture.rows);
    const auto rowBytes = static_cast<std::size_t>(3 * picture.width);
    for (int r = 0; r < picture.rows; ++r)
        std::copy_n(picture.rgb.data() + rowBytes * static_cast<std::size_t>(r), rowBytes, buffer.row(r));
}
