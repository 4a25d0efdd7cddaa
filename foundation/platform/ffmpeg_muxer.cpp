#include "foundation/platform/ffmpeg_muxer.h"

#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_encoder.h"
#include "foundation/platform/ffmpeg_support.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mastering_display_metadata.h>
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

// A packet as written: what a muxer needs to be led through it again (its
// times in ticks of `timeBase`), and how far the file reached once it was
// out.
struct PacketMark
{
    int stream;
    AVRational timeBase;
    std::int64_t pts;
    std::int64_t dts;
    std::int64_t duration;
    bool key;
    int size;
    std::int64_t end;
};

// The file behind a muxer that is led again through packets already in it:
// while `dropping`, writes only move the position (the bytes are there);
// afterwards they go to the file where the muxer puts them.
struct FileSink
{
    int descriptor = -1;
    std::int64_t position = 0;
    bool dropping = true;
};

#if LIBAVFORMAT_VERSION_MAJOR < 61
using WrittenBytes = std::uint8_t*;
#else
using WrittenBytes = const std::uint8_t*;
#endif

int writeToSink(void* opaque, WrittenBytes bytes, int size)
{
    FileSink& sink = *static_cast<FileSink*>(opaque);
    if (!sink.dropping) {
        for (int done = 0; done < size;) {
            const ssize_t put = ::pwrite(sink.descriptor, bytes + done, static_cast<std::size_t>(size - done),
                                         static_cast<off_t>(sink.position + done));
            if (put < 0 && errno == EINTR)
                continue;
            if (put <= 0)
                return AVERROR(put < 0 ? errno : EIO);
            done += static_cast<int>(put);
        }
    }
    sink.position += size;
    return size;
}

std::int64_t seekInSink(void* opaque, std::int64_t offset, int whence)
{
    FileSink& sink = *static_cast<FileSink*>(opaque);
    struct stat status;
    const std::int64_t size =
        std::max<std::int64_t>(sink.position, ::fstat(sink.descriptor, &status) == 0 ? status.st_size : 0);
    switch (whence & ~AVSEEK_FORCE) {
    case AVSEEK_SIZE:
        return size;
    case SEEK_SET:
        sink.position = offset;
        break;
    case SEEK_CUR:
        sink.position += offset;
        break;
    case SEEK_END:
        sink.position = size + offset;
        break;
    default:
        return AVERROR(EINVAL);
    }
    return sink.position;
}

// A muxer's output through a FileSink: owns the sink's I/O context and
// takes it from the muxer again when it goes.
class SinkOutput
{
public:
    SinkOutput(AVFormatContext& context, FileSink& sink) : _context(context)
    {
        constexpr int bufferSize = 1 << 16;
        auto* buffer = static_cast<unsigned char*>(av_malloc(bufferSize));
        _io = buffer ? avio_alloc_context(buffer, bufferSize, 1, &sink, nullptr, writeToSink, seekInSink) : nullptr;
        if (!_io)
            av_free(buffer);
        _context.pb = _io;
    }
    ~SinkOutput()
    {
        _context.pb = nullptr;
        if (_io) {
            av_freep(&_io->buffer);
            avio_context_free(&_io);
        }
    }
    SinkOutput(const SinkOutput&) = delete;
    SinkOutput& operator=(const SinkOutput&) = delete;
    AVIOContext* io() const { return _io; }

private:
    AVFormatContext& _context;
    AVIOContext* _io = nullptr;
};

// Stand-in data for a packet led through a muxer again: the muxer never
// writes it (the file has the real bytes), but some muxers look into H.264
// packets and rewrite their start codes as lengths, which keeps the size of
// one NAL unit behind a four-byte start code.
const std::uint8_t* standInData(std::vector<std::uint8_t>& data, int size)
{
    const std::size_t needed = static_cast<std::size_t>(size) + AV_INPUT_BUFFER_PADDING_SIZE;
    if (data.size() < needed) {
        data.assign(needed, 0xFF);
        const std::uint8_t unitStart[] = {0, 0, 0, 1, 0x65};
        std::memcpy(data.data(), unitStart, sizeof unitStart);
    }
    return data.data();
}

// The mastering display of an HDR stream, which the containers carry
// beside the colour description: BT.2020 primaries and D65 white, black
// at 0.005 cd/m² and the peak; the content's light at most the peak, on
// average about paper white.
int addMasteringDisplay(AVStream& stream, const VideoColour& colour)
{
    std::size_t size = 0;
    AVMasteringDisplayMetadata* display = av_mastering_display_metadata_alloc();
    if (!display)
        return AVERROR(ENOMEM);
    const auto chromaticity = [](int units) { return av_make_q(units, 50000); };
    const int primaries[3][2] = {{35400, 14600}, {8500, 39850}, {6550, 2300}}; // red, green, blue
    for (int c = 0; c < 3; ++c) {
        display->display_primaries[c][0] = chromaticity(primaries[c][0]);
        display->display_primaries[c][1] = chromaticity(primaries[c][1]);
    }
    display->white_point[0] = chromaticity(15635);
    display->white_point[1] = chromaticity(16450);
    display->min_luminance = av_make_q(50, 10000);
    display->max_luminance = av_make_q(static_cast<int>(colour.peakLuminance + 0.5), 1);
    display->has_primaries = 1;
    display->has_luminance = 1;
    int err = av_stream_add_side_data(&stream, AV_PKT_DATA_MASTERING_DISPLAY_METADATA,
                                      reinterpret_cast<std::uint8_t*>(display), sizeof(AVMasteringDisplayMetadata));
    if (err < 0) {
        av_free(display);
        return err;
    }
    AVContentLightMetadata* light = av_content_light_metadata_alloc(&size);
    if (!light)
        return AVERROR(ENOMEM);
    light->MaxCLL = static_cast<unsigned>(colour.peakLuminance + 0.5);
    light->MaxFALL = static_cast<unsigned>(colour.paperWhite + 0.5);
    err =
        av_stream_add_side_data(&stream, AV_PKT_DATA_CONTENT_LIGHT_LEVEL, reinterpret_cast<std::uint8_t*>(light), size);
    if (err < 0)
        av_free(light);
    return err;
}

// Since FFmpeg 7 a stream's side data lives in its codec parameters, which
// are copied with them.
int copySideData(const AVStream& from, AVStream& to)
{
#if LIBAVFORMAT_VERSION_MAJOR < 61
    for (int i = 0; i < from.nb_side_data; ++i) {
        const AVPacketSideData& data = from.side_data[i];
        std::uint8_t* copy = av_stream_new_side_data(&to, data.type, data.size);
        if (!copy)
            return AVERROR(ENOMEM);
        std::memcpy(copy, data.data, data.size);
    }
#else
    (void)from;
    (void)to;
#endif
    return 0;
}

} // namespace

struct FFmpegMuxer::State
{
    std::string path;
    std::unique_ptr<AVFormatContext, OutputFreer> output;
    AVRational frameTime{0, 1}; // the time base of the packets' times
    bool bottomUp = false;
    bool hdr = false;
    bool headerWritten = false;
    AVPacket* packet = nullptr;
    // The local file written (empty for standard output), and where its
    // header ended and each packet's bytes.
    std::string file;
    std::int64_t headerEnd = 0;
    std::vector<PacketMark> marks;
    // The time base each stream was given, which a muxer led through the
    // packets again gives its streams too.
    std::vector<AVRational> timeBases;
    bool writeFailed = false;
    std::int64_t packetsInFile = 0;

    ~State() { av_packet_free(&packet); }
    AVStream& newStream();
    void openUrl(const std::string& url, bool truncate = true);
    void writeHeader(AVFormatContext& context) const;
    // The muxer's own buffering is emptied after every packet, so that
    // what the file holds is known packet by packet: Matroska keeps a
    // cluster in memory until the next one starts.
    static void flushPackets(AVFormatContext& context);
    // MOV and MP4 store a packet's bytes with no framing, as the muxer
    // rewrote them: a packet's size there is what it took in the file.
    bool storesBarePackets() const;
    // Empties the buffers after a packet written with av_write_frame and
    // notes how far the file reached, or fails with the write's failure.
    void packetWritten(int err, const PacketMark& mark);
    std::int64_t cutBack();
    bool finishAfter(std::size_t packets);
    bool describeStreamsIn(AVFormatContext& again) const;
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

const std::string& FFmpegMuxer::path() const { return _state->path; }

bool FFmpegMuxer::wantsGlobalHeader() const { return (_state->output->oformat->flags & AVFMT_GLOBALHEADER) != 0; }

bool FFmpegMuxer::keepsBitmapsBottomUp() const { return std::strcmp(_state->output->oformat->name, "avi") == 0; }

AVStream& FFmpegMuxer::State::newStream()
{
    AVStream* stream = avformat_new_stream(output.get(), nullptr);
    if (!stream)
        fail(internalError, AVERROR(ENOMEM));
    stream->time_base = frameTime;
    stream->avg_frame_rate = av_inv_q(frameTime);
    timeBases.push_back(frameTime);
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
    if (encoder.colour().hdr) {
        s.hdr = true;
        if (int err = addMasteringDisplay(stream, encoder.colour()); err < 0)
            s.fail(internalError, err);
    }
}

void FFmpegMuxer::open(const std::string& file)
{
    // Always a local file, also when the name holds a colon.
    _state->file = file.empty() ? _state->path : file;
    _state->openUrl("file:" + _state->file);
}

void FFmpegMuxer::openCreated(const std::string& file)
{
    _state->file = file;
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
    writeHeader(*output);
    avio_flush(output->pb);
    if (ioError() < 0)
        fail(fileWriteError, ioError());
    headerEnd = avio_tell(output->pb);
    headerWritten = true;
}

void FFmpegMuxer::State::writeHeader(AVFormatContext& context) const
{
    AVDictionary* options = nullptr;
    // Bitmaps are bottom-up, and the header says so with a positive height.
    if (bottomUp)
        av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    // QuickTime states a stream's colour only when asked to.
    if (hdr && std::string(context.oformat->name) == "mov")
        av_dict_set(&options, "movflags", "+write_colr", 0);
    const int err = avformat_write_header(&context, &options);
    av_dict_free(&options);
    if (err < 0)
        fail(fileWriteError, err);
}

void FFmpegMuxer::State::flushPackets(AVFormatContext& context)
{
    if (std::strcmp(context.oformat->name, "matroska") == 0)
        av_write_frame(&context, nullptr);
    avio_flush(context.pb);
}

bool FFmpegMuxer::State::storesBarePackets() const
{
    const char* name = output->oformat->name;
    return std::strcmp(name, "mov") == 0 || std::strcmp(name, "mp4") == 0;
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
    s.packetWritten(err,
                    PacketMark{0, s.frameTime, packet.pts, packet.dts, packet.duration, packet.key,
                               static_cast<int>(packet.bytes.size()), 0});
}

void FFmpegMuxer::State::packetWritten(int err, const PacketMark& mark)
{
    if (err >= 0)
        flushPackets(*output);
    const int failure = err < 0 ? err : ioError();
    if (failure < 0) {
        writeFailed = true;
        fail(fileWriteError, failure);
    }
    marks.push_back(mark);
    marks.back().end = avio_tell(output->pb);
    packetsInFile = static_cast<std::int64_t>(marks.size());
}

std::string FFmpegMuxer::containerName() const { return _state->output->oformat->name; }

bool FFmpegMuxer::keepsNegativeTimes() const { return (_state->output->oformat->flags & AVFMT_TS_NEGATIVE) != 0; }

// AVI lays the sound out sample after sample from the file's start.
bool FFmpegMuxer::keepsSoundTimes() const { return std::strcmp(_state->output->oformat->name, "avi") != 0; }

// FFmpeg's table of what a container takes is wider than what its muxer
// accepts (Opus in QuickTime, for one), so the muxer itself is asked: a
// second muxer of the container, with the streams described so far and
// this one, writes its header to nowhere.
bool FFmpegMuxer::takesStream(const AVCodecParameters& parameters, int timeBaseNumerator, int timeBaseDenominator) const
{
    const State& s = *_state;
    if (avformat_query_codec(s.output->oformat, parameters.codec_id, FF_COMPLIANCE_NORMAL) != 1)
        return false;
    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, s.output->oformat, nullptr, nullptr) < 0 || !raw)
        return false;
    const std::unique_ptr<AVFormatContext, OutputFreer> trial(raw);
    trial->flags = s.output->flags | AVFMT_FLAG_CUSTOM_IO;
    if (!s.describeStreamsIn(*trial))
        return false;
    AVStream* stream = avformat_new_stream(trial.get(), nullptr);
    if (!stream || avcodec_parameters_copy(stream->codecpar, &parameters) < 0)
        return false;
    stream->time_base = AVRational{timeBaseNumerator, timeBaseDenominator};
    FileSink sink;
    const SinkOutput sinkOutput(*trial, sink);
    if (!sinkOutput.io())
        return false;
    try {
        s.writeHeader(*trial);
    } catch (const Exception&) {
        return false;
    }
    return true;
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
    s.timeBases.push_back(stream->time_base);
    return stream->index;
}

void FFmpegMuxer::writeStreamPacket(int stream, AVPacket& packet, int timeBaseNumerator, int timeBaseDenominator)
{
    State& s = *_state;
    if (!s.headerWritten)
        ffmpeg::fail("Bad AVIFile handle", "no file is open");
    if (s.writeFailed)
        s.fail(fileWriteError, s.ioError() < 0 ? s.ioError() : AVERROR(EIO));
    // Written at once, not interleaved, so that the packet is in the file
    // when its mark is taken: the media writer writes the sound in step
    // with the frames itself.
    const AVRational ticks{timeBaseNumerator, timeBaseDenominator};
    const PacketMark mark{
        stream, ticks, packet.pts, packet.dts, packet.duration, (packet.flags & AV_PKT_FLAG_KEY) != 0, packet.size, 0};
    packet.stream_index = stream;
    av_packet_rescale_ts(&packet, ticks, s.output->streams[stream]->time_base);
    s.packetWritten(av_write_frame(s.output.get(), &packet), mark);
}

void FFmpegMuxer::finish()
{
    State& s = *_state;
    if (!s.output || !s.output->pb)
        return;
    int err = 0;
    if (!s.writeFailed) {
        err = s.headerWritten ? av_write_trailer(s.output.get()) : 0;
        if (err >= 0)
            err = s.ioError();
    }
    s.headerWritten = false;
    const int closed = avio_closep(&s.output->pb);
    if (err >= 0 && !s.writeFailed)
        err = closed;
    if (err < 0)
        s.writeFailed = true;
    if (s.writeFailed && !s.file.empty())
        s.packetsInFile = s.cutBack();
    if (err < 0)
        s.fail(fileWriteError, err);
}

std::int64_t FFmpegMuxer::packetsInFile() const { return _state->packetsInFile; }

bool FFmpegMuxer::cutShort() const { return _state->writeFailed; }

// Each attempt that does not fit gives up twice as many packets as the one
// before, so that a long file is not led through again packet by packet.
std::int64_t FFmpegMuxer::State::cutBack()
{
    std::size_t packets = marks.size();
    struct stat status;
    if (::stat(file.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    for (std::size_t step = 1; packets > 0; step *= 2) {
        try {
            if (finishAfter(packets))
                return static_cast<std::int64_t>(packets);
        } catch (const Exception&) {
        } catch (const std::exception&) {}
        packets -= std::min(packets, step);
    }
    return 0;
}

// Gives a second muxer of the container the streams of this one.
bool FFmpegMuxer::State::describeStreamsIn(AVFormatContext& again) const
{
    for (unsigned i = 0; i < output->nb_streams; ++i) {
        AVStream* stream = avformat_new_stream(&again, nullptr);
        if (!stream || avcodec_parameters_copy(stream->codecpar, output->streams[i]->codecpar) < 0)
            return false;
        // The stream's side data (an HDR stream's mastering display) is in
        // the header the file already holds.
        if (copySideData(*output->streams[i], *stream) < 0)
            return false;
        stream->time_base = timeBases[i];
        if (stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO)
            stream->avg_frame_rate = av_inv_q(frameTime);
    }
    return true;
}

// Finishes the file after its first `packets` packets; false when the
// trailer does not fit, or the muxer would not put the packets where they
// are.
bool FFmpegMuxer::State::finishAfter(std::size_t packets)
{
    const std::int64_t end = marks[packets - 1].end;
    FileSink sink;
    // Only a regular file can be cut back; a pipe without its reader must
    // not make the opening wait.
    sink.descriptor = ::open(file.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (sink.descriptor == -1)
        return false;
    struct Closer
    {
        int descriptor;
        ~Closer() { ::close(descriptor); }
    } closer{sink.descriptor};
    struct stat status;
    if (::fstat(sink.descriptor, &status) != 0 || !S_ISREG(status.st_mode))
        return false;
    // What lies beyond is given back to the disk before the trailer is written.
    if (::ftruncate(sink.descriptor, static_cast<off_t>(end)) != 0)
        return false;

    AVFormatContext* raw = nullptr;
    if (avformat_alloc_output_context2(&raw, output->oformat, nullptr, nullptr) < 0 || !raw)
        return false;
    const std::unique_ptr<AVFormatContext, OutputFreer> again(raw);
    again->flags = output->flags | AVFMT_FLAG_CUSTOM_IO;
    if (!describeStreamsIn(*again))
        return false;
    const SinkOutput sinkOutput(*again, sink);
    AVIOContext* io = sinkOutput.io();
    if (!io)
        return false;
    writeHeader(*again);
    avio_flush(io);
    if (avio_tell(io) != headerEnd)
        return false;
    AVPacket* p = av_packet_alloc();
    if (!p)
        return false;
    struct PacketFreer
    {
        AVPacket*& p;
        ~PacketFreer() { av_packet_free(&p); }
    } packetFreer{p};
    std::vector<std::uint8_t> standIn;
    std::int64_t start = headerEnd;
    for (std::size_t i = 0; i < packets; ++i) {
        const PacketMark& mark = marks[i];
        avio_seek(io, start, SEEK_SET);
        p->size = storesBarePackets() ? static_cast<int>(mark.end - start) : mark.size;
        p->data = const_cast<std::uint8_t*>(standInData(standIn, p->size));
        p->pts = mark.pts;
        p->dts = mark.dts;
        p->duration = mark.duration;
        p->flags = mark.key ? AV_PKT_FLAG_KEY : 0;
        p->stream_index = mark.stream;
        av_packet_rescale_ts(p, mark.timeBase, again->streams[mark.stream]->time_base);
        const int err = av_write_frame(again.get(), p);
        p->data = nullptr;
        p->size = 0;
        if (err < 0)
            return false;
        flushPackets(*again);
        start = mark.end;
    }
    avio_flush(io);
    sink.dropping = false;
    avio_seek(io, end, SEEK_SET);
    if (av_write_trailer(again.get()) < 0)
        return false;
    avio_flush(io);
    return io->error >= 0;
}
