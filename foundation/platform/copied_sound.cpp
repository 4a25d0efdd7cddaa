#include "foundation/platform/copied_sound.h"

#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_muxer.h"
#include "foundation/platform/ffmpeg_owners.h"
#include "foundation/platform/sound_source.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <string_view>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/intreadwrite.h>
}

namespace {

using soundSource::Input;

// The moments of the source between which a packet's samples are heard: a
// decoder skips the samples that the packet's side data names at either end
// (an encoder's priming, its padding at the end).
struct Span
{
    double start = 0;
    double end = 0;
    bool skipsAtStart = false; // the decoder drops samples at its start

    bool heardAtAll(double tolerance) const { return end > start + tolerance; }
};

// Whether each packet of the codec decodes without the one before: raw
// samples, FLAC and ALAC. FFmpeg marks every audio codec intra-only, also
// those whose frames overlap.
bool decodesPacketByPacket(AVCodecID codec)
{
    const AVCodecDescriptor* descriptor = avcodec_descriptor_get(codec);
    return codec == AV_CODEC_ID_FLAC || codec == AV_CODEC_ID_ALAC
        || (descriptor && std::string_view(descriptor->name).starts_with("pcm_"));
}

// How far the end of the output is looked for before it: further than any
// packet of sound lasts.
constexpr double endSearchSeconds = 2.0;

// The sound of a file as packets of its first audio stream, one at a time.
class PacketSource
{
public:
    PacketSource(Input input, int stream) : _input(std::move(input)), _stream(stream)
    {
        for (unsigned i = 0; i < _input->nb_streams; ++i)
            if (static_cast<int>(i) != _stream)
                _input->streams[i]->discard = AVDISCARD_ALL;
        const AVStream& s = *_input->streams[_stream];
        _timeBase = s.time_base;
        _rate = s.codecpar->sample_rate;
    }

    AVFormatContext& input() const { return *_input; }
    const AVStream& stream() const { return *_input->streams[_stream]; }
    AVRational timeBase() const { return _timeBase; }
    // What a time of the stream's ticks or of its samples can be off by.
    double tolerance() const { return std::max(0.5 * av_q2d(_timeBase), 0.5 / _rate); }

    // The next packet of the stream; null at the end of the file or where
    // it cannot be read.
    ffmpeg::Packet next()
    {
        ffmpeg::Packet packet(av_packet_alloc());
        if (!packet)
            throw Exception("Out of memory : the sound");
        while (av_read_frame(_input.get(), packet.get()) >= 0) {
            if (packet->stream_index == _stream)
                return packet;
            av_packet_unref(packet.get());
        }
        return nullptr;
    }

    // Where the packet's samples are heard; false for a packet whose place
    // or (unless `startOnly`) length the file does not tell.
    bool span(const AVPacket& packet, Span& span, bool startOnly = false) const
    {
        const std::int64_t time = packet.pts != AV_NOPTS_VALUE ? packet.pts : packet.dts;
        if (time == AV_NOPTS_VALUE || (packet.duration <= 0 && !startOnly))
            return false;
        const double tick = av_q2d(_timeBase);
        span.start = static_cast<double>(time) * tick;
        span.end = static_cast<double>(time + std::max<std::int64_t>(packet.duration, 0)) * tick;
        std::size_t size = 0;
        const std::uint8_t* skip = av_packet_get_side_data(&packet, AV_PKT_DATA_SKIP_SAMPLES, &size);
        if (skip && size >= 8) {
            span.start += static_cast<double>(AV_RL32(skip)) / _rate;
            span.skipsAtStart = AV_RL32(skip) > 0;
            span.end -= static_cast<double>(AV_RL32(skip + 4)) / _rate;
        }
        return true;
    }

private:
    Input _input;
    int _stream;
    AVRational _timeBase{0, 1};
    int _rate = 0;
};

// Whether the output's end at the source's moment `end` falls inside a
// packet, or cannot be told: the packets about the end are read from a
// second opening of the file, which seeks near the end where it can.
bool endCutsAPacket(const SoundRequest& request, int stream)
{
    for (const bool seek : {true, false}) {
        PacketSource source(soundSource::open(request), stream);
        const double tolerance = source.tolerance();
        const double from = request.endSeconds - endSearchSeconds;
        const bool sought = seek && from > 0
            && av_seek_frame(&source.input(), stream, std::llround(from / av_q2d(source.timeBase())),
                             AVSEEK_FLAG_BACKWARD)
                >= 0;
        if (seek && !sought && from > 0)
            continue;
        bool first = true;
        bool landedPastTheEnd = false;
        while (ffmpeg::Packet packet = source.next()) {
            Span span;
            if (!source.span(*packet, span))
                return true;
            if (span.start >= request.endSeconds - tolerance) {
                // A seek that went past the end shows nothing of it.
                landedPastTheEnd = sought && first;
                break;
            }
            first = false;
            if (span.end > request.endSeconds + tolerance)
                return true;
        }
        if (!landedPastTheEnd)
            return false;
    }
    return false;
}

} // namespace

struct CopiedSound::State
{
    FFmpegMuxer* muxer = nullptr;
    std::unique_ptr<PacketSource> source;
    int outputStream = -1;
    double startSeconds = 0;
    std::int64_t shift = 0; // the start in the stream's ticks
    std::deque<ffmpeg::Packet> queued; // read, not written yet
    bool finished = false;

    // The packets before the start are read and left out, apart from the
    // priming just before it; false where the start falls inside a packet,
    // a packet left out would be needed to decode the next, the sound
    // starts later than AVI can place it, or it has no packet after the
    // start.
    bool takeStart();
    // The output time at which the next packet is heard; false when the
    // sound has no further packet.
    bool nextStart(double& seconds);
    void writeBefore(double seconds);
};

bool CopiedSound::State::takeStart()
{
    const double tolerance = source->tolerance();
    const bool packetsStandAlone = decodesPacketByPacket(source->stream().codecpar->codec_id);
    std::deque<ffmpeg::Packet> priming;
    while (ffmpeg::Packet packet = source->next()) {
        Span span;
        if (!source->span(*packet, span))
            return false;
        if (span.end <= startSeconds + tolerance) {
            // A packet of a codec whose packets overlap (AAC, Vorbis, Opus,
            // MP3) is needed to decode the next; only packets that decode
            // on their own (PCM, FLAC) can be left out before the start.
            if (span.heardAtAll(tolerance) && !packetsStandAlone)
                return false;
            if (span.heardAtAll(tolerance))
                priming.clear();
            else
                priming.push_back(std::move(packet));
            continue;
        }
        if (span.start < startSeconds - tolerance)
            return false;
        if (span.start > startSeconds + tolerance && !muxer->keepsSoundTimes())
            return false;
        queued = std::move(priming);
        queued.push_back(std::move(packet));
        // Muxers do not keep a packet's note of samples to skip; only an
        // edit list that starts the file where they end does the same.
        for (const ffmpeg::Packet& kept : queued)
            if (source->span(*kept, span) && span.skipsAtStart
                && (!muxer->keepsNegativeTimes() || std::abs(span.start - startSeconds) > tolerance))
                return false;
        return true;
    }
    return false;
}

std::unique_ptr<CopiedSound> CopiedSound::open(const SoundRequest& request, FFmpegMuxer& muxer)
{
    if (request.rawPcm || request.endSeconds < 0)
        return nullptr;
    Input input = soundSource::open(request);
    const int stream = soundSource::firstAudioStream(*input);
    if (stream < 0 || input->streams[stream]->codecpar->sample_rate <= 0)
        return nullptr;

    auto state = std::make_unique<State>();
    State& s = *state;
    s.muxer = &muxer;
    s.startSeconds = request.startSeconds;
    s.source = std::make_unique<PacketSource>(std::move(input), stream);
    const AVRational timeBase = s.source->timeBase();
    AVCodecParameters* parameters = avcodec_parameters_alloc();
    if (!parameters)
        throw Exception("Out of memory : the sound");
    const std::unique_ptr<AVCodecParameters, void (*)(AVCodecParameters*)> owner(
        parameters, [](AVCodecParameters* p) { avcodec_parameters_free(&p); });
    if (avcodec_parameters_copy(parameters, s.source->stream().codecpar) < 0)
        throw Exception("Out of memory : the sound");
    // The tag is the container's own choice.
    parameters->codec_tag = 0;
    if (!muxer.takesStream(*parameters, timeBase.num, timeBase.den))
        return nullptr;

    if (!s.takeStart())
        return nullptr;
    s.shift = std::llround(s.startSeconds / av_q2d(timeBase));
    // Priming before the file's start is kept only where an edit list hides it.
    const AVPacket& first = *s.queued.front();
    const std::int64_t firstTime = first.pts != AV_NOPTS_VALUE ? first.pts : first.dts;
    if (static_cast<double>(firstTime - s.shift) * av_q2d(timeBase) < -s.source->tolerance()
        && !muxer.keepsNegativeTimes())
        return nullptr;
    if (endCutsAPacket(request, stream))
        return nullptr;

    s.outputStream = muxer.addStream(*parameters, timeBase.num, timeBase.den);
    return std::unique_ptr<CopiedSound>(new CopiedSound(std::move(state)));
}

CopiedSound::CopiedSound(std::unique_ptr<State> state) : _state(std::move(state)) {}

CopiedSound::~CopiedSound() = default;

bool CopiedSound::State::nextStart(double& seconds)
{
    Span span;
    for (;;) {
        if (queued.empty()) {
            ffmpeg::Packet packet = source->next();
            if (!packet)
                return false;
            queued.push_back(std::move(packet));
        }
        // A packet that the file does not place cannot be placed in the
        // output either.
        if (source->span(*queued.front(), span, true)) {
            seconds = span.start - startSeconds;
            return true;
        }
        queued.pop_front();
    }
}

void CopiedSound::State::writeBefore(double seconds)
{
    double start = 0;
    while (nextStart(start) && start < seconds) {
        AVPacket& packet = *queued.front();
        if (packet.pts != AV_NOPTS_VALUE)
            packet.pts -= shift;
        if (packet.dts != AV_NOPTS_VALUE)
            packet.dts -= shift;
        packet.pos = -1;
        const AVRational timeBase = source->timeBase();
        muxer->writeStreamPacket(outputStream, packet, timeBase.num, timeBase.den);
        queued.pop_front();
    }
}

void CopiedSound::writeUntil(double seconds)
{
    if (!_state->finished)
        _state->writeBefore(seconds);
}

void CopiedSound::finish(double seconds)
{
    State& s = *_state;
    if (s.finished)
        return;
    s.writeBefore(seconds - s.source->tolerance());
    s.finished = true;
    s.queued.clear();
}
