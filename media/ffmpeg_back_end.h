#pragma once
// FFmpegBackEnd: the compressors that FFmpeg's encoders provide (FFV1,
// Huffyuv, Motion JPEG, H.264), each opened with the encoder, pixel format
// and options of its row in the compressor table. An encoder may hold
// frames back (it looks ahead), so finish() drains it at the end of the file.
#include "foundation/platform/ffmpeg_encoder.h"
#include "media/compressor_back_end.h"

class FFmpegBackEnd : public CompressorBackEnd
{
public:
    FFmpegBackEnd(const FFmpegEncoderChoice& choice, const BackEndSetup& setup);

    void addStreamTo(FFmpegMuxer& muxer) const override;
    void encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink) override;
    void finish(const PacketSink& sink) override;

private:
    FFmpegEncoder _encoder;
};
