#pragma once
// Test fixture: small video files made at run time with the ffmpeg command in
// a temporary directory, holding a known picture per frame, and the same
// picture as a frame buffer for comparison.
#include "composite/frame_buffer.h"
#include "foundation/bitmap_header.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace clip_fixture {

// The picture of frame n: every pixel distinct enough that a skew, a flip or
// a channel swap shows.
inline unsigned char pixel(int row, int column, int n, int c)
{
    switch (c) {
    case 0:
        return static_cast<unsigned char>((3 * column + row) % 256);
    case 1:
        return static_cast<unsigned char>((column + 5 * row + 40 * n) % 256);
    default:
        return static_cast<unsigned char>((column * row) % 256);
    }
}

// The frame buffer that frame n of a width x height clip gives: the picture
// in the top-left corner of a black 768 x 525 buffer (or one as large as the clip).
inline FrameBuffer expectedFrame(int width, int height, int n)
{
    FrameBuffer buffer(std::max(width, 768), std::max(height, 525));
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            for (int k = 0; k < 3; ++k)
                buffer.row(r)[3 * c + k] = pixel(r, c, n, k);
    return buffer;
}

using test_support::readFile;
using test_support::TemporaryDirectory;
using test_support::writeFile;

inline std::string quoted(const std::string& text) { return test_support::shellQuoted(text); }

// Writes `frames` frames of the picture at width x height with the given
// ffmpeg output options (codec, pixel format) to path.
inline void makeClip(const std::string& path, int width, int height, int frames, const std::string& options)
{
    const std::string source = "nullsrc=s=" + std::to_string(width) + "x" + std::to_string(height)
        + ":r=30,format=rgb24,geq=r='mod(3*X+Y\\,256)':g='mod(X+5*Y+40*N\\,256)':"
          "b='mod(X*Y\\,256)'";
    const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + quoted(source) + " -frames:v "
        + std::to_string(frames) + " " + options + " " + quoted(path);
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
}

// An uncompressed AVI whose rows are stored bottom-up, as device-independent
// bitmaps keep them (a positive height in the stream format): ffmpeg writes
// the picture upside down in top-down rows, and the height's sign is then
// turned, which makes readers take the rows bottom-up.
inline void makeBottomUpAvi(const std::string& path, int width, int height, int frames, const std::string& pixelFormat)
{
    makeClip(path, width, height, frames, "-vf vflip -c:v rawvideo -pix_fmt " + pixelFormat);
    std::vector<unsigned char> bytes = readFile(path);
    const std::string tag = "strf";
    const auto at = std::search(bytes.begin(), bytes.end(), tag.begin(), tag.end());
    ASSERT_NE(at, bytes.end());
    unsigned char* format = &*at + 8; // past the chunk header
    BitmapHeader header = BitmapHeader::read(format);
    ASSERT_EQ(header.height, -height);
    header.height = height;
    header.write(format);
    writeFile(path, bytes);
}

} // namespace clip_fixture
