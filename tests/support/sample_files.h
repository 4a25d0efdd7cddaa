#pragma once
// Test fixtures for whole decoder runs: composite sample files written at
// run time by the composite encoder from a picture (colour bars, still,
// moving or with a damaged signal, or a flat grey), and the frames of the
// AVI file a run writes.
#include "composite/composite_encoder.h"
#include "composite/frame_buffer.h"
#include "foundation/platform/media_reader.h"
#include "tests/support/file_contents.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>
#include <vector>

namespace sample_files {

// The picture area the encoder reads.
constexpr int pictureWidth = 768;
constexpr int pictureHeight = 486;
constexpr int samplesPerField = 238875;

using Rgb = std::array<int, 3>;

// Eight vertical bars of 75 % colours: white, yellow, cyan, green,
// magenta, red, blue, black, each 96 pixels wide.
inline const std::array<Rgb, 8>& barColours()
{
    static const std::array<Rgb, 8> colours{{{191, 191, 191},
                                             {191, 191, 0},
                                             {0, 191, 191},
                                             {0, 191, 0},
                                             {191, 0, 191},
                                             {191, 0, 0},
                                             {0, 0, 191},
                                             {0, 0, 0}}};
    return colours;
}

inline FrameBuffer colourBars()
{
    FrameBuffer frame = frameBuffer(pictureWidth, pictureHeight);
    for (int y = 0; y < pictureHeight; ++y)
        for (int x = 0; x < pictureWidth; ++x)
            for (int c = 0; c < 3; ++c)
                frame.row(y)[3 * x + c] = static_cast<unsigned char>(barColours()[x / 96][c]);
    return frame;
}

// `fields` fields of the picture, the colour sequence running on as the
// encoder program writes it.
inline std::vector<unsigned char> encode(const FrameBuffer& frame, int fields)
{
    const CompositeEncoder encoder;
    std::vector<unsigned char> samples(static_cast<std::size_t>(samplesPerField) * fields);
    for (int f = 0; f < fields; ++f)
        encoder.encodeField(frame, f % 4, samples.data() + static_cast<std::size_t>(samplesPerField) * f);
    return samples;
}

// Colour bars moving right by 12 pixels a field.
inline std::vector<unsigned char> movingBars(int fields)
{
    const FrameBuffer bars = colourBars();
    const CompositeEncoder encoder;
    std::vector<unsigned char> samples(static_cast<std::size_t>(samplesPerField) * fields);
    FrameBuffer frame = frameBuffer(pictureWidth, pictureHeight);
    for (int f = 0; f < fields; ++f) {
        for (int y = 0; y < pictureHeight; ++y)
            for (int x = 0; x < pictureWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    frame.row(y)[3 * x + c] = bars.row(y)[3 * ((x + 12 * f) % pictureWidth) + c];
        encoder.encodeField(frame, f % 4, samples.data() + static_cast<std::size_t>(samplesPerField) * f);
    }
    return samples;
}

// The moving bars with field 3 cut short by ten and a bit lines, the
// vertical interval of field 7 blanked, so that its sync is lost, and
// field 9 left out, so that the fields after it swap their phases: the
// renderer of the next even field gets a larger input image, which starts
// from zeros, while that field is cut short as well.
inline std::vector<unsigned char> damagedBars(int fields)
{
    constexpr std::ptrdiff_t lineSamples = 910;
    std::vector<unsigned char> samples = movingBars(fields);
    const auto field = [](int f) { return static_cast<std::ptrdiff_t>(samplesPerField) * f; };
    const auto cut = [&](std::ptrdiff_t from, std::ptrdiff_t count) {
        samples.erase(samples.begin() + from, samples.begin() + from + count);
    };
    cut(field(11) + 100 * lineSamples, 10 * lineSamples + 333);
    cut(field(9), field(1));
    const std::ptrdiff_t blanked = field(7) - 3 * lineSamples;
    std::fill(samples.begin() + blanked, samples.begin() + blanked + 12 * lineSamples, 60);
    cut(field(3) + 100 * lineSamples, 10 * lineSamples + 333);
    return samples;
}

using test_support::writeFile;

// Pixel x, y (0 at the top) of a delivered frame, as red, green, blue.
inline Rgb pixel(MediaReader& reader, const unsigned char* frame, int x, int y)
{
    const unsigned char* p =
        frame + MediaReader::headerSize + static_cast<std::size_t>(reader.height() - 1 - y) * reader.stride() + 3 * x;
    return {p[2], p[1], p[0]};
}

} // namespace sample_files
