/*
 * Stores a frame by copying its rows into one buffer, sized once by the constructor and reused by
 * each encode() call, which hands it to the sink as a single packet.
 */
#include "media/bitmap_back_end.h"

#include <cstring>

// Later members are computed from earlier ones, so their declaration order matters. A padded row
// is rounded up to a multiple of 4: width 5 gives (15 + 3) & ~3 = 16 bytes.
BitmapBackEnd::BitmapBackEnd(const BackEndSetup& setup)
    : _width(setup.width), _height(setup.height), _bottomUp(setup.bitmapsBottomUp),
      _rowBytes(_bottomUp ? (3 * static_cast<std::size_t>(_width) + 3) & ~std::size_t{3}
                          : 3 * static_cast<std::size_t>(_width)),
      _frame(_rowBytes * static_cast<std::size_t>(_height))
{}

void BitmapBackEnd::addStreamTo(FFmpegMuxer& muxer) const
{
    VideoStreamFormat format;
    format.codec = "rawvideo";
    format.pixels = "bgr24";
    // AVI's BI_RGB; elsewhere the tag of FFmpeg's raw pictures, blue first.
    format.tag = _bottomUp ? 0 : 'B' | 'G' << 8 | 'R' << 16 | static_cast<std::uint32_t>(24) << 24;
    format.width = _width;
    format.height = _height;
    format.bitsPerCodedSample = 24;
    format.bottomUp = _bottomUp;
    muxer.addStream(format);
}

void BitmapBackEnd::encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink)
{
    const std::size_t pixelBytes = 3 * static_cast<std::size_t>(_width);
    for (int y = 0; y < _height; ++y) {
        // The source starts with the bottom row, so a top-down frame of 4 rows reads 3, 2, 1, 0.
        const int from = _bottomUp ? y : _height - 1 - y;
        unsigned char* row = _frame.data() + static_cast<std::size_t>(y) * _rowBytes;
        std::memcpy(row, bits + from * stride, pixelBytes);
        std::memset(row + pixelBytes, 0, _rowBytes - pixelBytes);
    }
    sink({_frame, index, index, 1, true});
}
