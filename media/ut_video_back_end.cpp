#include "media/ut_video_back_end.h"

#include "foundation/exception.h"

#include <climits>
#include <stdexcept>

UtVideoBackEnd::UtVideoBackEnd(const BackEndSetup& setup) : _encoder(setup.width, setup.height) {}

// The stream described as FFmpeg's own encoder of the format would.
void UtVideoBackEnd::addStreamTo(FFmpegMuxer& muxer) const
{
    VideoStreamFormat format;
    format.codec = "utvideo";
    format.pixels = "gbrp"; // what a decoder makes of it
    format.tag = 'U' | 'L' << 8 | 'R' << 16 | static_cast<std::uint32_t>('G') << 24;
    format.width = _encoder.width();
    format.height = _encoder.height();
    format.bitsPerCodedSample = 24;
    const auto extradata = _encoder.extradata();
    format.extradata.assign(extradata.begin(), extradata.end());
    muxer.addStream(format);
}

// The frame is written from the encoder's own buffer, without a copy.
void UtVideoBackEnd::encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index,
                            const PacketSink& sink)
{
    std::size_t size = 0;
    try {
        size = _encoder.encode(bits, stride);
    } catch (const std::length_error& e) {
        throw Exception(String("Compressor error : ulrg : ") + String(std::string_view(e.what())));
    }
    if (size > static_cast<std::size_t>(INT_MAX))
        throw Exception("Compressor error : ulrg : a frame of more than 2 GB");
    sink({{_encoder.frame(), size}, index, index, 1, true});
}
