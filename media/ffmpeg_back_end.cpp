/*
 * Passes each step of a back end's work to the one encoder it owns, which is built with the
 * object, describes the stream, takes the frames and is drained by finish().
 */
#include "media/ffmpeg_back_end.h"

FFmpegBackEnd::FFmpegBackEnd(const FFmpegEncoderChoice& choice, const BackEndSetup& setup)
    : _encoder(choice, setup.width, setup.height, setup.rateNumerator, setup.rateDenominator, setup.globalHeader,
               setup.colour)
{}

void FFmpegBackEnd::addStreamTo(FFmpegMuxer& muxer) const { muxer.addStream(_encoder); }

void FFmpegBackEnd::encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink)
{
    _encoder.encode(bits, stride, index, sink);
}

void FFmpegBackEnd::finish(const PacketSink& sink) { _encoder.finish(sink); }
