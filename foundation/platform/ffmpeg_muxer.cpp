#include "foundation/platform/ffmpeg_muxer.h"

#include "foundation/platform/ffmpeg_encoder.h"
#include "foundation/platform/ffmpeg_support.h"

#include <cerrno>
#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

namespace {

constexpr const char fileOpenError[] = "File open error";
constexpr const char fileWriteError[] = "File write error";
constexpr const char internalError[] = "Internal error";

struct OutputFreer
{
    void operator()(AVFormatContext* c) const
    {
        if (c->pb)
            avio_closep(&c->pb);
        avformat_free_context(c);
    }
};

} // namespace

struct FFmpegMuxer::State
{
    std::string path;
    std::unique_ptr<AVFormatContext, OutputFreer> output;
    AVRational frameTime{0, 1}; // the time base of the packets' times
    bool bottomUp = false;
    bool headerWritten = false;
    AVPacket* packet = nullptr;

    ~State() { av_packet_free(&packet); }
    AVStream& newStream();
    void openUrl(const std::string& url, bool truncate = true);
    // The step's failure with the path and FFmpeg's reason.
    [[noreturn]] void fail(const char* what, int code) const { ffmpeg::fail(what, path, code); }
    int ioError() const { return output->pb ? output->pb->error : 0; }
};

FFmpegMuxer::FFmpegMuxer(const std::string& path, const std::string& container, int rateNumerator, int rateDenominator)
    : _state(std::make_unique<State>())
{
    ffmpeg::keepQuiet();
    State& s = *_state;
    s.path = path;
    av_reduce(&s.frameTime.num, &s.frameTime.den, rateDenominator, rateNumerator, INT_MAX);
    AVFormatContext* raw = nullptr;
    const int err = avformat_alloc_output_context2(&raw, nullptr, container.c_str(), nullptr);
    if (err < 0 || !raw)
        ffmpeg::fail(internalError, "FFmpeg has no muxer " + container, err);
    s.output.reset(raw);
    s.packet = av_packet_alloc();
    if (!s.packet)
        s.fail(internalError, AVERROR(ENOMEM));
}

FFmpegMuxer::~FFmpegMuxer() = default;

const std::string& FFmpegMuxer::path() const
{
    return _state->path;
}

bool FFmpegMuxer::wantsGlobalHeader() const
{
    return (_state->output->oformat->flags & AVFMT_GLOBALHEADER) != 0;
}

bool FFmpegMuxer::keepsBitmapsBottomUp() const
{
    return std::strcmp(_state->output->oformat->name, "avi") == 0;
}

AVStream& FFmpegMuxer::State::newStream()
{
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        fail(internalError, AVERROR(ENOMEM));
    stream->time_base = frameTime;
    stream->avg_frame_rate = av_inv_q(frameTime);
    return *stream;
}

void FFmpegMuxer::addStream(const VideoStreamFormat& format)
{
    State& s = *_state;
    const AVCodecDescriptor* codec = avcodec_descriptor_get_by_name(format.codec.c_str());
    const AVPixelFormat pixels = av_get_pix_fmt(format.pixels.c_str());
    if (!codec || pixels == AV_PIX_FMT_NONE)
        ffmpeg::fail(internalError, "FFmpeg does not know " + format.codec + " in " + format.pixels);
    AVCodecParameters& p = *s.newStream().codecpar;
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.codec_id = codec->id;
    p.codec_tag = format.tag;
    p.format = pixels;
    p.width = format.width;
    p.height = format.height;
    p.bits_per_coded_sample = format.bitsPerCodedSample;
    if (!format.extradata.empty()) {
        p.extradata = static_cast<std::uint8_t*>(av_mallocz(format.extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!p.extradata)
            s.fail(internalError, AVERROR(ENOMEM));
        std::memcpy(p.extradata, format.extradata.data(), format.extradata.size());
        p.extradata_size = static_cast<int>(format.extradata.size());
    }
    s.bottomUp = format.bottomUp;
}

void FFmpegMuxer::addStream(const FFmpegEncoder& encoder)
{
    State& s = *_state;
    AVStream& stream = s.newStream();
    if (int err = avcodec_parameters_from_context(stream.codecpar, &encoder.context()); err < 0)
        s.fail(internalError, err);
}

void FFmpegMuxer::open(const std::string& file)
{
    // Always a local file, also when the name holds a colon.
    _state->openUrl("file:" + (file.empty() ? _state->path : file));
}

void FFmpegMuxer::openCreated(const std::string& file)
{
    _state->openUrl("file:" + file, false);
}

void FFmpegMuxer::openStandardOutput() { _state->openUrl("pipe:1"); }

void FFmpegMuxer::State::openUrl(const std::string& url, bool truncate)
{
    AVDictionary* protocolOptions = nullptr;
    if (!truncate)
        av_dict_set(&protocolOptions, "truncate", "0", 0);
    const int opened = avio_open2(&output->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &protocolOptions);
    av_dict_free(&protocolOptions);
    if (opened < 0)
        fail(fileOpenError, opened);
    AVDictionary* options = nullptr;
    // Bitmaps are bottom-up, and the header says so with a positive height.
    if (bottomUp)
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int err = avformat_write_header(output.get(), &options);
    av_dict_free(&options);
    if (err < 0)
        fail(fileWriteError, err);
    headerWritten = true;
}

void FFmpegMuxer::writePacket(const EncodedPacket& packet)
{
    State& s = *_state;
    if (!s.headerWritten)
        ffmpeg::fail("Bad AVIFile handle", "no file is open");
    if (packet.bytes.size() > static_cast<std::size_t>(INT_MAX))
        ffmpeg::fail(fileWriteError, s.path + " : a frame of more than 2 GB");
    AVPacket& p = *s.packet;
    p.data = const_cast<std::uint8_t*>(packet.bytes.data());
    p.size = static_cast<int>(packet.bytes.size());
    p.pts = packet.pts;
    p.dts = packet.dts;
    p.duration = packet.duration;
    p.flags = packet.key ? AV_PKT_FLAG_KEY : 0;
    p.stream_index = 0;
    av_packet_rescale_ts(&p, s.frameTime, s.output->streams[0]->time_base);
    const int err = av_write_frame(s.output.get(), &p);
    p.data = nullptr;
    p.size = 0;
    if (err < 0)
        s.fail(fileWriteError, err);
    if (s.ioError() < 0)
        s.fail(fileWriteError, s.ioError());
}

std::string FFmpegMuxer::containerName() const
{
    return _state->output->oformat->name;
}

int FFmpegMuxer::addStream(const AVCodecParameters& parameters, int timeBaseNumerator, int timeBaseDenominator)
{
    State& s = *_state;
    AVStream* stream = avformat_new_stream(s.output.get(), nullptr);
    if (!stream)
        s.fail(internalError, AVERROR(ENOMEM));
    if (int err = avcodec_parameters_copy(stream->codecpar, &parameters); err < 0)
        s.fail(internalError, err);
    stream->time_base = AVRational{timeBaseNumerator, timeBaseDenominator};
    return stream->index;
}

void FFmpegMuxer::writeStreamPacket(int stream, AVPacket& packet, int timeBaseNumerator, int timeBaseDenominator)
{
    State& s = *_state;
    if (!s.headerWritten)
        ffmpeg::fail("Bad AVIFile handle", "no file is open");
    packet.stream_index = stream;
    av_packet_rescale_ts(
        &packet, AVRational{timeBaseNumerator, timeBaseDenominator}, s.output->streams[stream]->time_base);
    const int err = av_write_frame(s.output.get(), &packet);
    if (err < 0)
        s.fail(fileWriteError, err);
    if (s.ioError() < 0)
        s.fail(fileWriteError, s.ioError());
}

void FFmpegMuxer::finish()
{
    State& s = *_state;
    if (!s.output || !s.output->pb)
        return;
    int err = s.headerWritten ? av_write_trailer(s.output.get()) : 0;
    s.headerWritten = false;
    if (err >= 0)
        err = s.ioError();
    const int closed = avio_closep(&s.output->pb);
    if (err >= 0)
        err = closed;
    if (err < 0)
        s.fail(fileWriteError, err);
}
