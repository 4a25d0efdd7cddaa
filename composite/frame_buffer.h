#pragma once
// The picture that the composite encoder reads: width x height pixels of
// red, green, blue bytes, row 0 at the top, rows packed (stride = width x 3).
// The frame source fills it frame by frame from decoded bitmaps and replaces
// it by a larger one when a frame does not fit. A new buffer starts black, so
// pixels that no frame covers encode as black. Copies share the pixels.
#include "foundation/array.h"
#include "foundation/vector3.h"

#include <cstddef>
#include <vector>

class FrameBuffer
{
public:
    FrameBuffer(int width, int height);

    int width() const { return _width; }
    int height() const { return _height; }
    int stride() const { return _width * 3; }

    unsigned char* row(int r) { return _first + static_cast<std::ptrdiff_t>(r) * stride(); }
    const unsigned char* row(int r) const { return _first + static_cast<std::ptrdiff_t>(r) * stride(); }

private:
    Array<Vector3<unsigned char>> _pixels;
    int _width;
    int _height;
    unsigned char* _first;
};

// A new, black frame buffer.
FrameBuffer frameBuffer(int width, int height);

// Makes sure the buffer holds at least width x height pixels: otherwise it is
// replaced by a new one of the larger width and the larger height, which
// keeps none of the old pixels.
void growFrameBuffer(FrameBuffer& buffer, int width, int height);

// Copies a packed device-independent bitmap of `size` bytes (its 40-byte
// header, then rows of 24-bit blue, green, red or 32-bit blue, green, red,
// unused pixels, each row padded to 4 bytes, bottom-up for a positive height,
// top-down for a negative one) upright into the top-left pixels of the
// buffer, growing the buffer when the bitmap is larger. Pixels outside the
// bitmap keep their content. The layout is taken from the bitmap's own
// header, so no bitmap is read beyond its size.
void copyBitmap(const unsigned char* bitmap, std::size_t size, FrameBuffer& buffer);

// The same in two steps, the first of which needs no frame buffer and so
// runs on any thread: the bitmap's pixels as red, green, blue rows from the
// top in plain memory (none when the picture is too large for a frame
// buffer), then those rows copied into the buffer. Together they do
// exactly what copyBitmap does, failures included.
struct PlainPicture
{
    int width = 0;
    int rows = 0;
    std::vector<unsigned char> rgb;
};
void unpackBitmap(const unsigned char* bitmap, std::size_t size, PlainPicture& picture);
// The first step for the rows of a 24-bit bitmap given from the top, `stride`
// bytes apart, without its header: what unpackBitmap makes of that bitmap.
void unpackRows(const unsigned char* rows, std::ptrdiff_t stride, int width, int height, PlainPicture& picture);
void copyPicture(const PlainPicture& picture, FrameBuffer& buffer);

namespace frame_buffer_kernels {
// Turns the first pixels of a row of `pixels` blue, green, red pixels into
// red, green, blue, sixteen bytes at a time, and returns how many it did;
// the rest are left to the plain loop. Only where the processor shuffles
// bytes (the AVX2 level).
int swapRedAndBlue_avx2(const unsigned char* source, int pixels, unsigned char* target);
} // namespace frame_buffer_kernels
