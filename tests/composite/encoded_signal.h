#pragma once
// Test fixture: composite samples written by the encoder for a picture given
// as a function of frame row (0..485) and column (0..767). Signal index a
// runs over the four-field colour sequence; a file starts at a = 0.

#include "composite/composite_encoder.h"
#include "composite/composite_signal.h"
#include "composite/frame_buffer.h"

#include <cstdint>
#include <functional>
#include <vector>

namespace encoded_signal {

struct RGB
{
    unsigned char r, g, b;
};

using Picture = std::function<RGB(int row, int column)>;

inline Picture flat(RGB colour)
{
    return [colour](int, int) { return colour; };
}

inline FrameBuffer frameOf(const Picture& picture)
{
    FrameBuffer frame = frameBuffer(composite::pictureWidth, composite::pictureHeight);
    for (int row = 0; row < composite::pictureHeight; ++row)
        for (int column = 0; column < composite::pictureWidth; ++column) {
            const RGB p = picture(row, column);
            unsigned char* pixel = frame.row(row) + 3 * column;
            pixel[0] = p.r;
            pixel[1] = p.g;
            pixel[2] = p.b;
        }
    return frame;
}

// `count` samples from signal index `first` on.
inline std::vector<unsigned char> samples(const Picture& picture, std::int64_t first, std::int64_t count)
{
    const FrameBuffer frame = frameOf(picture);
    std::vector<unsigned char> out(static_cast<std::size_t>(count));
    for (std::int64_t k = 0; k < count; ++k) {
        const std::int64_t a = (first + k) % composite::samplesPerColourCycle;
        out[static_cast<std::size_t>(k)] =
            composite::sampleCode(CompositeEncoder::sampleLevel(frame, static_cast<int>(a)));
    }
    return out;
}

// A file of `count` fields of the same picture.
inline std::vector<unsigned char> fields(const Picture& picture, int count)
{
    const FrameBuffer frame = frameOf(picture);
    const CompositeEncoder encoder;
    std::vector<unsigned char> out(static_cast<std::size_t>(composite::samplesPerField) * count);
    for (int h = 0; h < count; ++h)
        encoder.encodeField(frame, h % 4, out.data() + static_cast<std::size_t>(composite::samplesPerField) * h);
    return out;
}

} // namespace encoded_signal
