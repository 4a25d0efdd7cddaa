#pragma once
// BitmapBackEnd: the "DIB " compressor, frames stored uncompressed. In a
// container that keeps bitmaps (AVI) each frame is the bitmap itself, bottom
// row first, rows padded to 4 bytes; elsewhere it is FFmpeg's raw picture,
// top row first, rows unpadded. Holds no state between frames.
#include "media/compressor_back_end.h"

#include <vector>

class BitmapBackEnd : public CompressorBackEnd
{
public:
    explicit BitmapBackEnd(const BackEndSetup& setup);

    void addStreamTo(FFmpegMuxer& muxer) const override;
    void encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink) override;

private:
    int _width;
    int _height;
    bool _bottomUp;
    std::size_t _rowBytes; // bytes of a stored row, padding included
    std::vector<unsigned char> _frame;
};
