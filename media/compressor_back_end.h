#pragma once
// CompressorBackEnd: how one kind of compressor turns bitmaps into packets.
// The media writer makes the back end that the compressor table names for
// its file, lets it describe its stream to the muxer, then hands it each
// 24-bit bottom-up bitmap (blue, green, red) and writes the packets it gives
// back to its sink, in order. Encoding a frame and writing its packet are
// separate steps, so a back end without state between frames (bitmaps, Ut
// Video) can encode on another thread; the packet's bytes stay valid only
// until the back end's next call.
#include "foundation/platform/ffmpeg_muxer.h"
#include "foundation/video_colour.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// What every back end is made from: the picture and the container it goes to.
struct BackEndSetup
{
    int width = 0;
    int height = 0;
    int rateNumerator = 0;
    int rateDenominator = 1;
    bool globalHeader = false; // the container keeps the codec's setup in its header
    bool bitmapsBottomUp = false; // the container stores raw bitmaps bottom-up
    VideoColour colour; // in HDR the bitmaps hold 16-bit words, 6 bytes a pixel
};

class CompressorBackEnd
{
public:
    using PacketSink = std::function<void(const EncodedPacket&)>;

    virtual ~CompressorBackEnd() = default;

    // Describes the back end's one stream to the muxer, before the file is created.
    virtual void addStreamTo(FFmpegMuxer& muxer) const = 0;
    // Compresses frame `index`: the bottom row first, `stride` bytes between
    // rows. Each packet that is ready goes to `sink` before encode() returns.
    virtual void encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index,
                        const PacketSink& sink) = 0;
    // Hands over the packets still held back, at the end of the file.
    virtual void finish(const PacketSink&) {}
};
