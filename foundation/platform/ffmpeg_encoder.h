#pragma once
// FFmpegEncoder: one of FFmpeg's video encoders, for the compressors that
// FFmpeg provides. The media writer's back end makes one per file from the
// compressor table's choice of encoder, pixel format and options; each
// 24-bit bottom-up bitmap (blue, green, red) is converted into the encoder's
// pixel format and compressed as a key frame, and every packet the encoder
// gives back is handed to the caller's sink, which must use it before
// returning. The muxer takes the stream's description from the encoder.
#include "foundation/platform/ffmpeg_muxer.h"
#include "foundation/video_colour.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct AVCodecContext;

struct FFmpegEncoderChoice
{
    const char* encoder; // FFmpeg's name of the encoder
    const char* pixels; // the pixel format it is fed
    const char* oddSizePixels; // the one for a width or height that does not halve; null: the same
    const char* options; // codec options, "name=value" joined by ":"; null for none
};

class FFmpegEncoder
{
public:
    using PacketSink = std::function<void(const EncodedPacket&)>;

    // Whether FFmpeg has the encoder of that name.
    static bool exists(const char* encoder);

    // Opens the encoder for pictures of width x height pixels, frames of
    // rateDenominator / rateNumerator seconds, every frame a key frame;
    // `globalHeader` when the container asks for it. Throws "Compressor not
    // available" when FFmpeg lacks the encoder and "Compressor error" with
    // FFmpeg's reason when it refuses the picture or the options.
    //
    // In HDR (colour.hdr) the bitmaps hold 16-bit words (blue, green, red,
    // 6 bytes a pixel) of perceptual-quantiser codes on BT.2020 primaries;
    // the stream is marked with that transfer, those primaries and the
    // BT.2020 matrix (or RGB), and libx265 also writes the mastering
    // display into the stream.
    FFmpegEncoder(const FFmpegEncoderChoice& choice, int width, int height, int rateNumerator, int rateDenominator,
                  bool globalHeader, const VideoColour& colour = {});
    ~FFmpegEncoder();
    FFmpegEncoder(const FFmpegEncoder&) = delete;
    FFmpegEncoder& operator=(const FFmpegEncoder&) = delete;

    // Compresses frame `index`, `stride` bytes between rows, bottom row first.
    void encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink);
    // Hands over the packets the encoder still holds.
    void finish(const PacketSink& sink);

private:
    friend class FFmpegMuxer;
    const AVCodecContext& context() const;
    const VideoColour& colour() const;

    struct State;
    std::unique_ptr<State> _state;
};
