/*
 * Brings a source's sound into the output, either through a CopiedSound or by decoding and
 * encoding it again. When encoding, pull() decodes a piece, take() converts it into the FIFO,
 * encode() reads frames from the FIFO, and drainEncoder() hands the packets to the muxer.
 * writeUntil() and finish() drive this chain on demand, pulling from the source until the queue
 * holds what the next frame needs. The count `sent`, in samples at `rate`, serves as both the
 * output's clock and the next frame's timestamp. finish() comes last, because it flushes the
 * encoder.
 */
#include "foundation/platform/sound_track.h"

#include "foundation/exception.h"
#include "foundation/platform/copied_sound.h"
#include "foundation/platform/ffmpeg_muxer.h"
#include "foundation/platform/ffmpeg_owners.h"
#include "foundation/platform/ffmpeg_support.h"
#include "foundation/platform/sound_source.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

namespace {

[[noreturn]] void fail(const std::string& message) { throw Exception(String(std::string_view(message))); }

using soundSource::failOpening;
using soundSource::firstAudioStream;
using soundSource::Input;

struct ResamplerFreer
{
    void operator()(SwrContext* c) const { swr_free(&c); }
};
struct FifoFreer
{
    void operator()(AVAudioFifo* f) const { av_audio_fifo_free(f); }
};

// The encoder a container takes: PCM where raw samples are at home (AVI,
// MOV), lossless FLAC in Matroska and NUT, AAC in MP4.
const char* encoderFor(const std::string& container)
{
    if (container == "matroska" || container == "nut")
        return "flac";
    if (container == "mp4")
        return "aac";
    // Any other container name ends here, AVI and MOV among them.
    return "pcm_s16le";
}

} // namespace

// In copy mode only the path, start, muxer and `copy` are set; decoder, encoder and queue stay
// empty, so the public methods test `copy` before touching them.
struct SoundTrack::State
{
    std::string path;
    double startSeconds = 0;
    // Not owned: the muxer must outlive the calls that write sound.
    FFmpegMuxer* muxer = nullptr;
    int outputStream = -1;
    std::unique_ptr<CopiedSound> copy; // where the sound is copied, not encoded

    Input input;
    int stream = -1;
    ffmpeg::Codec decoder;
    ffmpeg::Codec encoder;
    std::unique_ptr<SwrContext, ResamplerFreer> resampler;
    std::unique_ptr<AVAudioFifo, FifoFreer> fifo;
    // Shared by both directions, source packets in pull() and encoded ones in drainEncoder(); each
    // unreferences it before the other can run.
    ffmpeg::Packet packet;
    ffmpeg::Frame decoded;
    ffmpeg::Frame converted;
    ffmpeg::Frame toEncode;

    int rate = 0;
    int frameSize = 0; // samples per encoded frame
    std::int64_t sent = 0; // samples handed to the encoder
    bool placed = false; // the source's first samples have been placed on the output's time
    std::int64_t toDrop = 0; // samples before the output's start still to drop
    bool inputEnded = false;
    bool sourceDone = false;
    bool finished = false;

    void openDecoder();
    void openEncoder();
    bool pull();
    void take(const AVFrame* frame);
    void encode(int samples);
    void drainEncoder(bool flush);
    [[noreturn]] void failDecoding(int code) const
    {
        fail("Cannot decode the sound of file " + path + " : " + ffmpeg::errorText(code));
    }
};

bool SoundTrack::hasAudio(const std::string& path)
{
    ffmpeg::keepQuiet();
    try {
        SoundRequest request;
        request.path = path;
        // The temporary Input lives to the end of the full expression, so the search sees an open
        // file, which is then closed.
        return firstAudioStream(*soundSource::open(request)) >= 0;
    } catch (const Exception&) {
        return false;
    }
}

void SoundTrack::check(const SoundRequest& request)
{
    ffmpeg::keepQuiet();
    if (firstAudioStream(*soundSource::open(request)) < 0)
        fail("No audio stream in file " + request.path);
}

void SoundTrack::State::openDecoder()
{
    const AVCodecParameters& p = *input->streams[stream]->codecpar;
    const AVCodec* codec = avcodec_find_decoder(p.codec_id);
    if (!codec)
        failOpening(path, AVERROR_DECODER_NOT_FOUND);
    decoder.reset(avcodec_alloc_context3(codec));
    if (!decoder)
        failOpening(path, AVERROR(ENOMEM));
    if (int err = avcodec_parameters_to_context(decoder.get(), &p); err < 0)
        failOpening(path, err);
    // Gives the decoder the unit of the packet timestamps, which it needs to adjust them when it
    // trims priming samples.
    decoder->pkt_timebase = input->streams[stream]->time_base;
    if (int err = avcodec_open2(decoder.get(), codec, nullptr); err < 0)
        failOpening(path, err);
    // Some sources give only a channel count. The converter and encoder need a real layout, so the
    // usual one for that count is assumed, with one channel as the minimum.
    if (decoder->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC)
        av_channel_layout_default(&decoder->ch_layout, std::max(1, decoder->ch_layout.nb_channels));
    if (decoder->sample_rate <= 0)
        failOpening(path, AVERROR_INVALIDDATA);
}

// Needs the opened decoder, whose rate and layout it takes over. The encoder is opened before the
// converter and queue, which depend on its format, and the stream is added last.
void SoundTrack::State::openEncoder()
{
    const char* name = encoderFor(muxer->containerName());
    const AVCodec* codec = avcodec_find_encoder_by_name(name);
    if (!codec)
        fail(std::string("Compressor not available : FFmpeg has no encoder ") + name + " for the sound");
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder)
        fail("Out of memory : the sound encoder");
    // The source's rate is kept, so the converter changes only sample format and channels, and
    // positions counted in source samples hold in the output too.
    rate = decoder->sample_rate;
    encoder->sample_rate = rate;
    encoder->time_base = AVRational{1, rate};
    // AAC and FLAC carry at most eight channels; more are mixed down.
    if (decoder->ch_layout.nb_channels > 8)
        av_channel_layout_default(&encoder->ch_layout, 2);
    else
        av_channel_layout_copy(&encoder->ch_layout, &decoder->ch_layout);
    encoder->sample_fmt = codec->sample_fmts ? codec->sample_fmts[0] : AV_SAMPLE_FMT_S16;
    // 96 kbit/s per channel, counting two at most: mono gets 96,000, stereo and 5.1 both get
    // 192,000.
    if (std::strcmp(name, "aac") == 0)
        encoder->bit_rate = 96000 * std::min(2, encoder->ch_layout.nb_channels);
    // Must be set before the encoder is opened, as that is when its header is made.
    if (muxer->wantsGlobalHeader())
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (int err = avcodec_open2(encoder.get(), codec, nullptr); err < 0)
        ffmpeg::fail("Compressor error", path + " : the sound encoder " + name, err);
    // An encoder of any frame size takes about one field's worth at a time.
    frameSize = encoder->frame_size > 0 && !(codec->capabilities & AV_CODEC_CAP_VARIABLE_FRAME_SIZE)
        ? encoder->frame_size
        : 1024;

    SwrContext* raw = nullptr;
    if (swr_alloc_set_opts2(&raw, &encoder->ch_layout, encoder->sample_fmt, rate, &decoder->ch_layout,
                            decoder->sample_fmt, rate, 0, nullptr)
            < 0
        || !raw || swr_init(raw) < 0) {
        swr_free(&raw);
        fail("Internal error : converting the sound of file " + path);
    }
    resampler.reset(raw);
    // The size is only a start: the FIFO grows when a write needs more room, so long decoded
    // frames fit.
    fifo.reset(av_audio_fifo_alloc(encoder->sample_fmt, encoder->ch_layout.nb_channels, frameSize));
    if (!fifo)
        fail("Out of memory : the sound of file " + path);

    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (!parameters)
        fail("Out of memory : the sound of file " + path);
    // Read from the opened encoder, so that the header data it made on opening reaches the muxer.
    int err = avcodec_parameters_from_context(parameters, encoder.get());
    if (err >= 0)
        outputStream = muxer->addStream(*parameters, 1, rate);
    avcodec_parameters_free(&parameters);
    if (err < 0)
        ffmpeg::fail("Internal error", path, err);
}

SoundTrack::SoundTrack(const SoundRequest& request, FFmpegMuxer& muxer) : _state(std::make_unique<State>())
{
    ffmpeg::keepQuiet();
    State& s = *_state;
    s.path = request.path;
    s.startSeconds = request.startSeconds;
    s.muxer = &muxer;
    // A null result means the sound cannot be copied, and the encoding path below is set up
    // instead.
    s.copy = CopiedSound::open(request, muxer);
    if (s.copy)
        return;
    s.input = soundSource::open(request);
    s.stream = firstAudioStream(*s.input);
    if (s.stream < 0)
        fail("No audio stream in file " + s.path);
    // Lets the demuxer skip video and other streams; pull() still checks each packet's stream
    // index.
    for (unsigned i = 0; i < s.input->nb_streams; ++i)
        if (static_cast<int>(i) != s.stream)
            s.input->streams[i]->discard = AVDISCARD_ALL;
    s.openDecoder();
    s.packet.reset(av_packet_alloc());
    s.decoded.reset(av_frame_alloc());
    s.converted.reset(av_frame_alloc());
    s.toEncode.reset(av_frame_alloc());
    if (!s.packet || !s.decoded || !s.converted || !s.toEncode)
        fail("Out of memory : the sound of file " + s.path);
    s.openEncoder();
}

// Defined here because State is incomplete in the header.
SoundTrack::~SoundTrack() = default;

bool SoundTrack::copied() const { return _state->copy != nullptr; }

// Converts one decoded frame (null: what the converter still holds) into the
// queue. The first samples are placed by their time: those before the start
// are dropped, a later start is preceded by silence; the rest follows on.
void SoundTrack::State::take(const AVFrame* frame)
{
    if (frame && !placed) {
        placed = true;
        const std::int64_t pts = frame->best_effort_timestamp;
        // A first frame without a timestamp counts as starting at 0 seconds.
        const double seconds =
            pts == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(pts) * av_q2d(input->streams[stream]->time_base);
        // At 48,000 Hz with a start of 2 s, a first frame at 1.5 s gives -24,000, samples to drop;
        // one at 2.25 s gives 12,000 samples of silence.
        const auto first = static_cast<std::int64_t>(std::llround((seconds - startSeconds) * rate));
        if (first < 0) {
            toDrop = -first;
        } else if (first > 0) {
            ffmpeg::Frame silence(av_frame_alloc());
            if (!silence)
                fail("Out of memory : the sound of file " + path);
            silence->format = encoder->sample_fmt;
            silence->nb_samples = static_cast<int>(std::min<std::int64_t>(first, 1 << 26));
            av_channel_layout_copy(&silence->ch_layout, &encoder->ch_layout);
            if (av_frame_get_buffer(silence.get(), 0) < 0)
                fail("Out of memory : the sound of file " + path);
            av_samples_set_silence(silence->data, 0, silence->nb_samples, silence->ch_layout.nb_channels,
                                   encoder->sample_fmt);
            if (av_audio_fifo_write(fifo.get(), reinterpret_cast<void**>(silence->data), silence->nb_samples) < 0)
                fail("Out of memory : the sound of file " + path);
        }
    }
    // The converter allocates the output buffer when the frame has none, so the frame is emptied
    // and described anew before each call.
    av_frame_unref(converted.get());
    converted->format = encoder->sample_fmt;
    converted->sample_rate = rate;
    av_channel_layout_copy(&converted->ch_layout, &encoder->ch_layout);
    if (int err = swr_convert_frame(resampler.get(), converted.get(), frame); err < 0)
        failDecoding(err);
    int samples = converted->nb_samples;
    int offset = 0;
    // A drop can span frames: 24,000 samples in frames of 1024 consume 23 whole frames and 448
    // samples of the next, which keeps 576.
    if (toDrop > 0) {
        offset = static_cast<int>(std::min<std::int64_t>(toDrop, samples));
        toDrop -= offset;
        samples -= offset;
    }
    if (samples <= 0)
        return;
    // The kept samples start `offset` samples into the frame.
    const bool planar = av_sample_fmt_is_planar(encoder->sample_fmt) != 0;
    // Planar formats hold one array per channel, interleaved ones a single array. Skipping 448
    // samples of interleaved 16-bit stereo thus moves the pointer 448 * 4 = 1792 bytes.
    const int bytes = av_get_bytes_per_sample(encoder->sample_fmt) * (planar ? 1 : encoder->ch_layout.nb_channels);
    // Eight entries suffice, since openEncoder() mixes anything above eight channels down to two.
    void* planes[AV_NUM_DATA_POINTERS] = {};
    for (int p = 0; p < (planar ? encoder->ch_layout.nb_channels : 1); ++p)
        planes[p] = converted->extended_data[p] + static_cast<std::ptrdiff_t>(offset) * bytes;
    if (av_audio_fifo_write(fifo.get(), planes, samples) < samples)
        fail("Out of memory : the sound of file " + path);
}

// Decodes the next piece of the source into the queue; false once the
// source has given everything.
bool SoundTrack::State::pull()
{
    if (sourceDone)
        return false;
    for (;;) {
        // Frames are taken before another packet is sent, because one packet can yield several and
        // a decoder with output waiting may refuse more input.
        int err = avcodec_receive_frame(decoder.get(), decoded.get());
        if (err == 0) {
            take(decoded.get());
            av_frame_unref(decoded.get());
            // True even if take() dropped the whole frame, so callers go by the queue's size and
            // call again.
            return true;
        }
        if (err == AVERROR_EOF) {
            // This may still add the converter's last samples although false is returned; callers
            // therefore measure the queue again after their loop.
            take(nullptr);
            sourceDone = true;
            return false;
        }
        if (err != AVERROR(EAGAIN))
            failDecoding(err);
        err = av_read_frame(input.get(), packet.get());
        if (err == AVERROR_EOF) {
            inputEnded = true;
            // A null packet starts draining: the following receives give the frames the decoder
            // held back, then AVERROR_EOF.
            err = avcodec_send_packet(decoder.get(), nullptr);
        } else if (err >= 0) {
            if (packet->stream_index == stream)
                err = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
            // A damaged packet is skipped, as players do.
            if (err == AVERROR_INVALIDDATA)
                err = 0;
        }
        if (err < 0 && err != AVERROR_EOF)
            failDecoding(err);
    }
}

// The queue must already hold `samples` samples; a shorter read is treated as an internal error.
void SoundTrack::State::encode(int samples)
{
    // A fresh buffer is used each time, as the encoder may still hold a reference to the previous
    // one.
    av_frame_unref(toEncode.get());
    toEncode->format = encoder->sample_fmt;
    toEncode->nb_samples = samples;
    toEncode->sample_rate = rate;
    av_channel_layout_copy(&toEncode->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(toEncode.get(), 0) < 0)
        fail("Out of memory : the sound of file " + path);
    if (av_audio_fifo_read(fifo.get(), reinterpret_cast<void**>(toEncode->extended_data), samples) < samples)
        failDecoding(AVERROR_BUG);
    toEncode->pts = sent;
    sent += samples;
    if (int err = avcodec_send_frame(encoder.get(), toEncode.get()); err < 0)
        ffmpeg::fail("Compressor error", path + " : the sound", err);
    // Emptying the encoder after each frame keeps it ready to accept the next.
    drainEncoder(false);
}

// With `flush` the encoder is told that no more input follows, after which it accepts no further
// frames. Without it, AVERROR(EAGAIN) ends the loop once the encoder wants input.
void SoundTrack::State::drainEncoder(bool flush)
{
    if (flush) {
        if (int err = avcodec_send_frame(encoder.get(), nullptr); err < 0 && err != AVERROR_EOF)
            ffmpeg::fail("Compressor error", path + " : the sound", err);
    }
    for (;;) {
        const int err = avcodec_receive_packet(encoder.get(), packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            ffmpeg::fail("Compressor error", path + " : the sound", err);
        try {
            // Timestamps are in units of 1/rate, as set in encode().
            muxer->writeStreamPacket(outputStream, *packet, 1, rate);
        } catch (...) {
            av_packet_unref(packet.get());
            throw;
        }
        av_packet_unref(packet.get());
    }
}

void SoundTrack::writeUntil(double seconds)
{
    State& s = *_state;
    if (s.copy) {
        s.copy->writeUntil(seconds);
        return;
    }
    if (s.finished)
        return;
    const auto target = static_cast<std::int64_t>(std::floor(seconds * s.rate));
    // Only whole encoder frames that end by the target are written: with 1024-sample frames, a
    // target of 1920 writes one and a target of 3840 brings the total to three. The remainder
    // waits for a later call.
    while (s.sent + s.frameSize <= target) {
        while (av_audio_fifo_size(s.fifo.get()) < s.frameSize && s.pull()) {}
        // The source has ended; what is left in the queue, less than a frame, is for finish().
        if (av_audio_fifo_size(s.fifo.get()) < s.frameSize)
            return;
        s.encode(s.frameSize);
    }
}

void SoundTrack::finish(double seconds)
{
    State& s = *_state;
    if (s.copy) {
        s.copy->finish(seconds);
        return;
    }
    if (s.finished)
        return;
    // Set before any work, so later calls do nothing even if this one throws.
    s.finished = true;
    const auto target = static_cast<std::int64_t>(std::llround(seconds * s.rate));
    while (s.sent < target) {
        // The last frame is cut to fit: with 4096 samples sent and a target of 5000, it takes 904.
        const auto wanted = static_cast<int>(std::min<std::int64_t>(s.frameSize, target - s.sent));
        while (av_audio_fifo_size(s.fifo.get()) < wanted && s.pull()) {}
        const int samples = std::min(wanted, av_audio_fifo_size(s.fifo.get()));
        if (samples <= 0)
            break;
        s.encode(samples);
        // Encoders with a fixed frame size accept a short frame only as the last one. A source
        // that ends early leaves the sound shorter, without padding.
        if (samples < s.frameSize)
            break;
    }
    s.drainEncoder(true);
}
