#pragma once
// Helpers for tests that make small video files at run time: a temporary
// directory removed at the end of the test, running the ffmpeg and ffprobe
// programs, and pictures with a known pattern of colours.
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

#include <cstddef>
#include <string>

namespace media_fixtures {

using test_support::CommandResult;
using test_support::haveProgram;
using test_support::runCommand;
using test_support::TemporaryDirectory;

inline std::string quoted(const std::string& text) { return test_support::shellQuoted(text); }

// The colour (blue, green, red) of pixel x, y (y = 0 the top row) of test
// picture `frame`: every column, row and frame differs, and the three
// channels differ from each other.
struct Bgr
{
    unsigned char b, g, r;
    bool operator==(const Bgr&) const = default;
};

inline Bgr patternColour(int frame, int x, int y)
{
    return {static_cast<unsigned char>(x * 7 + frame * 31), static_cast<unsigned char>(y * 13 + frame * 17 + 64),
            static_cast<unsigned char>((x + 2 * y) * 3 + frame * 5 + 128)};
}

// Fills a bottom-up 24-bit bitmap with the test picture.
inline void fillBottomUp(unsigned char* bits, int stride, int width, int height, int frame)
{
    for (int y = 0; y < height; ++y) {
        unsigned char* row = bits + static_cast<size_t>(height - 1 - y) * stride;
        for (int x = 0; x < width; ++x) {
            const Bgr c = patternColour(frame, x, y);
            row[3 * x] = c.b;
            row[3 * x + 1] = c.g;
            row[3 * x + 2] = c.r;
        }
    }
}

// Pixel x, y (y = 0 the top row) of a bottom-up 24-bit bitmap.
inline Bgr pixelOfBottomUp(const unsigned char* bits, int stride, int height, int x, int y)
{
    const unsigned char* p = bits + static_cast<size_t>(height - 1 - y) * stride + 3 * x;
    return {p[0], p[1], p[2]};
}

} // namespace media_fixtures
