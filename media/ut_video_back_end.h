#pragma once
// UtVideoBackEnd: the "ulrg" compressor, Ut Video on planar RGB by our own
// UtVideoEncoder. Each frame is compressed on its own, with no state carried
// between frames, so back ends of the same setup can encode frames on
// separate threads and give packets that belong in the same file.
#include "media/compressor_back_end.h"
#include "media/ut_video_encoder.h"

class UtVideoBackEnd : public CompressorBackEnd
{
public:
    explicit UtVideoBackEnd(const BackEndSetup& setup);

    void addStreamTo(FFmpegMuxer& muxer) const override;
    void encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink) override;

private:
    UtVideoEncoder _encoder;
};
