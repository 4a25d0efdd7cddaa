#include "foundation/platform/media_reader.h"

#include "foundation/bitmap_header.h"
#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_owners.h"
#include "foundation/platform/ffmpeg_support.h"
#include "foundation/platform/picture_converter.h"
#include "foundation/platform/processors.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/parseutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// Threads of a threaded decoder (see openDecoder).
constexpr int decodingThreads = 4;

// ---- foundation types at the edge of the layer

[[noreturn]] void fail(const std::string& message) { throw Exception(String(std::string_view(message))); }

[[noreturn]] void failWith(int code) { fail(ffmpeg::errorText(code)); }

// A file that cannot be opened or read as a video names itself in the message.
[[noreturn]] void failOpening(const std::string& path, int code)
{
    fail("Opening file " + path + " : " + ffmpeg::errorText(code));
}

// ---- owners of the FFmpeg objects

struct InputCloser
{
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
using Input = std::unique_ptr<AVFormatContext, InputCloser>;
using Decoder = ffmpeg::Codec;
using ffmpeg::Frame;
using ffmpeg::Packet;

void writeBitmapHeader(unsigned char* h, int width, int height, int bitCount, std::uint32_t compression,
                       std::uint32_t sizeImage)
{
    BitmapHeader header;
    header.width = width;
    header.height = height;
    header.bitCount = static_cast<std::uint16_t>(bitCount);
    header.compression = compression;
    header.imageSize = sizeImage;
    header.write(h);
}

// The path is always a local file: the "file:" prefix keeps a name with a
// colon from being taken as a network address or another FFmpeg protocol, and
// a file that refers to further files (a playlist) may only name local ones.
// Standard input is FFmpeg's pipe protocol on descriptor 0, and only that.
Input openInput(const std::string& path)
{
    const bool standardInput = path == MediaReader::standardInputName;
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "protocol_whitelist", standardInput ? "pipe" : "file", 0);
    const std::string url = standardInput ? std::string("pipe:0") : "file:" + path;
    const int opened = avformat_open_input(&raw, url.c_str(), nullptr, &options);
    av_dict_free(&options);
    if (opened < 0)
        failOpening(path, opened);
    Input input(raw);
    if (int err = avformat_find_stream_info(input.get(), nullptr); err < 0)
        failOpening(path, err);
    return input;
}

// The first video stream that is a moving picture (cover art that some
// containers store as a one-picture video stream does not count).
int firstVideoStream(const AVFormatContext& input, const std::string& path)
{
    for (unsigned i = 0; i < input.nb_streams; ++i) {
        const AVStream& s = *input.streams[i];
        if (s.codecpar->codec_type == AVMEDIA_TYPE_VIDEO && !(s.disposition & AV_DISPOSITION_ATTACHED_PIC))
            return static_cast<int>(i);
    }
    fail("No video stream in file " + path);
}

// Only the chosen stream's packets are demuxed.
void discardOtherStreams(AVFormatContext& input, int stream)
{
    for (unsigned i = 0; i < input.nb_streams; ++i)
        if (static_cast<int>(i) != stream)
            input.streams[i]->discard = AVDISCARD_ALL;
}

// With `threaded`, the decoder spreads its work over threads of its own
// (frames and slices); the frames are the same. Four decode a 720-line
// H.264 picture as fast as eight or sixteen do beside the composite
// decoder's workers, and each more thread holds back one more frame before
// the first comes out and keeps one more frame's buffers.
Decoder openDecoder(const AVCodecParameters& parameters, const std::string& path, bool threaded)
{
    const AVCodec* codec = avcodec_find_decoder(parameters.codec_id);
    if (!codec)
        failOpening(path, AVERROR_DECODER_NOT_FOUND);
    Decoder decoder(avcodec_alloc_context3(codec));
    if (!decoder)
        failWith(AVERROR(ENOMEM));
    if (int err = avcodec_parameters_to_context(decoder.get(), &parameters); err < 0)
        failOpening(path, err);
    if (threaded) {
        decoder->thread_count = std::min(availableProcessors(), decodingThreads);
        decoder->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    }
    if (int err = avcodec_open2(decoder.get(), codec, nullptr); err < 0)
        failOpening(path, err);
    return decoder;
}

// A demux-only pass over a second opening of the file: the number of packets
// of the stream, each of which holds one frame.
int countPackets(const std::string& path, int stream)
{
    Input input = openInput(path);
    discardOtherStreams(*input, stream);
    Packet packet(av_packet_alloc());
    if (!packet)
        failWith(AVERROR(ENOMEM));
    int count = 0;
    for (;;) {
        int err = av_read_frame(input.get(), packet.get());
        if (err == AVERROR_EOF)
            return count;
        if (err < 0)
            failOpening(path, err);
        if (packet->stream_index == stream && count < INT_MAX)
            ++count;
        av_packet_unref(packet.get());
    }
}

// Where a placed picture lies in the active area: scaled to width x height
// and put at (left, top), either of which is negative where the picture
// overhangs the area and is cut.
struct PlacedPicture
{
    int width = 0;
    int height = 0;
    int left = 0;
    int top = 0;
};

// The picture's display aspect is its size times its sample aspect (square
// samples where the stream gives none); an area sample is 486 * 4/3 / 768 =
// 0.84375 lines wide. With separate fields the height and the top stay even,
// so that each field keeps the rows of its parity.
PlacedPicture placePicture(int width, int height, AVRational sampleAspect, MediaReader::Placement placement,
                           bool separateFields)
{
    constexpr double areaSampleAspect = 0.84375;
    const double sar = sampleAspect.num > 0 && sampleAspect.den > 0 ? av_q2d(sampleAspect) : 1.0;
    const double displayAspect = width * sar / height;
    const double areaAspect = MediaReader::areaWidth * areaSampleAspect / MediaReader::areaHeight;
    const bool wider = displayAspect > areaAspect;
    // fit scales to the side that fills first, fill to the side that fills last.
    const bool matchWidth = (placement == MediaReader::Placement::fit) == wider;
    PlacedPicture placed;
    if (matchWidth) {
        placed.width = MediaReader::areaWidth;
        placed.height = static_cast<int>(std::lround(MediaReader::areaWidth * areaSampleAspect / displayAspect));
    } else {
        placed.height = MediaReader::areaHeight;
        placed.width = static_cast<int>(std::lround(MediaReader::areaHeight * displayAspect / areaSampleAspect));
    }
    placed.width = std::clamp(placed.width, 1, 16 * MediaReader::areaWidth);
    placed.height = std::clamp(placed.height, 2, 16 * MediaReader::areaHeight);
    if (separateFields)
        placed.height &= ~1;
    placed.left = (MediaReader::areaWidth - placed.width) / 2;
    placed.top = (MediaReader::areaHeight - placed.height) / 2;
    if (separateFields)
        placed.top &= ~1;
    return placed;
}

} // namespace

struct MediaReader::State
{
    std::string path;
    Options options;
    PlacedPicture placed; // with a placement other than asStored
    int stream = -1;
    int width = 0;
    int height = 0;
    int bitCount = 24;
    int frameCount = 0;
    int stride = 0;
    unsigned char format[headerSize] = {};

    Input input;
    Decoder decoder;
    Packet packet;
    Frame decoded;
    std::unique_ptr<PictureConverter> converter;
    bool inputEnded = false;
    int nextIndex = 0; // index of the next frame the decoder gives out
    int currentIndex = -1; // index of the frame in `bitmap`, -1 for none

    std::vector<unsigned char> bitmap; // header + bottom-up rows
    std::vector<unsigned char> topDown; // the converted picture, top row first
    int topDownStride = 0;

    AVRational timeBase{1, 1};
    AVRational frameRate{0, 1};
    FrameTiming timing;

    void start();
    bool decodeNext();
    void takeTiming();
    void convert();
    [[noreturn]] void failFrame(int index, int code) const;
};

// Opens (or opens again, to go back to the first frame) the input and its decoder.
void MediaReader::State::start()
{
    decoder.reset();
    input.reset();
    input = openInput(path);
    if (stream < 0)
        stream = firstVideoStream(*input, path);
    discardOtherStreams(*input, stream);
    decoder = openDecoder(*input->streams[stream]->codecpar, path, options.threadedDecoding);
    inputEnded = false;
    nextIndex = 0;
    currentIndex = -1;
}

// Decodes the next frame into `decoded`; false when the stream has no more.
bool MediaReader::State::decodeNext()
{
    for (;;) {
        int err = avcodec_receive_frame(decoder.get(), decoded.get());
        if (err == 0)
            return true;
        if (err == AVERROR_EOF)
            return false;
        if (err != AVERROR(EAGAIN))
            failFrame(nextIndex, err);
        if (inputEnded)
            return false;
        err = av_read_frame(input.get(), packet.get());
        if (err == AVERROR_EOF) {
            inputEnded = true;
            err = avcodec_send_packet(decoder.get(), nullptr);
        } else if (err >= 0) {
            if (packet->stream_index == stream)
                err = avcodec_send_packet(decoder.get(), packet.get());
            av_packet_unref(packet.get());
        }
        if (err < 0 && err != AVERROR_EOF)
            failFrame(nextIndex, err);
    }
}

// Converts `decoded` to packed blue, green, red at the stream's size and
// stores it bottom-up behind the bitmap header.
void MediaReader::State::convert()
{
    converter->convert(*decoded, nextIndex, topDown.data(), topDownStride);
    unsigned char* rows = bitmap.data() + headerSize;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + static_cast<size_t>(height - 1 - y) * stride,
                    topDown.data() + static_cast<size_t>(y) * topDownStride, rowBytes);
}

// The decoded frame's start and length in the stream's time base. A frame
// without a time follows the one before it; one without a length lasts one
// frame period of the stream.
void MediaReader::State::takeTiming()
{
    const AVFrame& f = *decoded;
    std::int64_t duration = f.pkt_duration;
    if (duration <= 0 && frameRate.num > 0 && frameRate.den > 0)
        duration = av_rescale_q(1, av_inv_q(frameRate), timeBase);
    if (duration <= 0)
        duration = 1;
    const std::int64_t start = f.best_effort_timestamp != AV_NOPTS_VALUE ? f.best_effort_timestamp
        : nextIndex == 0                                                 ? 0
                                                                         : timing.start + timing.duration;
    timing.start = start;
    timing.duration = duration;
    timing.topFieldFirst = !f.interlaced_frame || f.top_field_first;
}

void MediaReader::State::failFrame(int index, int code) const
{
    fail("Cannot decode frame " + std::to_string(index) + " of file " + path + " : " + ffmpeg::errorText(code));
}

MediaReader::MediaReader(const String& path) : MediaReader(path, Options()) {}

MediaReader::MediaReader(const String& path, const Options& options) : _state(std::make_unique<State>())
{
    ffmpeg::keepQuiet();
    State& s = *_state;
    s.path = path.toStdString();
    s.options = options;
    s.start();
    const AVStream& stream = *s.input->streams[s.stream];
    const AVCodecParameters& p = *stream.codecpar;
    s.width = p.width;
    s.height = p.height;
    s.timeBase = stream.time_base.num > 0 && stream.time_base.den > 0 ? stream.time_base : AVRational{1, 90000};
    s.frameRate = stream.avg_frame_rate.num > 0 ? stream.avg_frame_rate : stream.r_frame_rate;
    // Rows of 3 bytes a pixel padded to 4, the whole frame addressable with an int.
    if (s.width <= 0 || s.height <= 0 || s.width > (INT_MAX - 3) / 3
        || av_image_check_size(s.width, s.height, 0, nullptr) < 0
        || (INT_MAX - headerSize) / ((3 * s.width + 3) & ~3) < s.height)
        failOpening(s.path, AVERROR_INVALIDDATA);
    if (options.placement != Placement::asStored) {
        s.placed = placePicture(p.width, p.height,
                                av_guess_sample_aspect_ratio(s.input.get(), s.input->streams[s.stream], nullptr),
                                options.placement, options.separateFields);
        s.width = areaWidth;
        s.height = areaHeight;
    }
    s.stride = (3 * s.width + 3) & ~3;
    s.bitCount = p.bits_per_coded_sample > 0 ? p.bits_per_coded_sample : 24;
    const std::int64_t known = stream.nb_frames;
    const bool countable = options.countFrames && s.path != standardInputName;
    s.frameCount = known > 0 && known <= INT_MAX ? static_cast<int>(known)
        : countable                              ? countPackets(s.path, s.stream)
                                                 : -1;
    const auto sizeImage = static_cast<std::uint32_t>(s.stride) * static_cast<std::uint32_t>(s.height);
    writeBitmapHeader(s.format, s.width, s.height, s.bitCount, p.codec_tag, sizeImage);

    s.packet.reset(av_packet_alloc());
    s.decoded.reset(av_frame_alloc());
    if (!s.packet || !s.decoded)
        failWith(AVERROR(ENOMEM));
    s.bitmap.assign(headerSize + static_cast<size_t>(sizeImage), 0);
    writeBitmapHeader(s.bitmap.data(), s.width, s.height, 24, 0, sizeImage);
    s.topDownStride = (3 * s.width + 63) & ~63;
    s.topDown.assign(static_cast<size_t>(s.topDownStride) * s.height, 0);
    s.converter = std::make_unique<PictureConverter>(layout());
}

PictureConverter::Layout MediaReader::layout() const
{
    const State& s = *_state;
    PictureConverter::Layout layout;
    layout.path = s.path;
    layout.placed = s.options.placement != Placement::asStored;
    layout.separateFields = s.options.separateFields;
    layout.width = s.width;
    layout.height = s.height;
    layout.placedWidth = s.placed.width;
    layout.placedHeight = s.placed.height;
    layout.left = s.placed.left;
    layout.top = s.placed.top;
    return layout;
}

MediaReader::~MediaReader() = default;

int MediaReader::width() const { return _state->width; }
int MediaReader::height() const { return _state->height; }
int MediaReader::bitCount() const { return _state->bitCount; }
int MediaReader::frameCount() const { return _state->frameCount; }
int MediaReader::timeBaseNumerator() const { return _state->timeBase.num; }
int MediaReader::timeBaseDenominator() const { return _state->timeBase.den; }
const MediaReader::FrameTiming& MediaReader::timing() const { return _state->timing; }

double MediaReader::frameRate() const
{
    const AVRational rate = _state->frameRate;
    return rate.num > 0 && rate.den > 0 ? av_q2d(rate) : 0.0;
}

double MediaReader::durationSeconds() const
{
    const State& s = *_state;
    const AVStream& stream = *s.input->streams[s.stream];
    if (stream.duration != AV_NOPTS_VALUE && stream.duration > 0)
        return static_cast<double>(stream.duration) * av_q2d(stream.time_base);
    // Matroska states only where a track ends, as a tag; the file's length
    // is that of its longest stream, often the sound.
    std::int64_t tagged = 0;
    if (const AVDictionaryEntry* tag = av_dict_get(stream.metadata, "DURATION", nullptr, 0);
        tag && av_parse_time(&tagged, tag->value, 1) >= 0) {
        const double start = stream.start_time == AV_NOPTS_VALUE
            ? 0.0
            : static_cast<double>(stream.start_time) * av_q2d(stream.time_base);
        if (const double length = static_cast<double>(tagged) / AV_TIME_BASE - start; length > 0)
            return length;
    }
    if (s.input->duration != AV_NOPTS_VALUE && s.input->duration > 0)
        return static_cast<double>(s.input->duration) / AV_TIME_BASE;
    return -1;
}

const unsigned char* MediaReader::next()
{
    State& s = *_state;
    if (!s.decodeNext())
        return nullptr;
    s.takeTiming();
    s.convert();
    av_frame_unref(s.decoded.get());
    s.currentIndex = s.nextIndex++;
    return s.bitmap.data();
}

bool MediaReader::nextDecoded(DecodedPicture& picture)
{
    State& s = *_state;
    if (!s.decodeNext()) {
        if (s.frameCount >= 0 && s.nextIndex < s.frameCount)
            s.failFrame(s.nextIndex, AVERROR_EOF);
        return false;
    }
    s.takeTiming();
    copyDecodedPicture(*s.decoded, picture);
    av_frame_unref(s.decoded.get());
    ++s.nextIndex;
    return true;
}

int MediaReader::stride() const { return _state->stride; }
int MediaReader::frameSize() const { return static_cast<int>(_state->bitmap.size()); }
const unsigned char* MediaReader::format() const { return _state->format; }

const unsigned char* MediaReader::frame(int index)
{
    State& s = *_state;
    if (index < 0 || index >= s.frameCount)
        fail("Frame " + std::to_string(index) + " is out of range (the stream has " + std::to_string(s.frameCount)
             + " frames)");
    if (index == s.currentIndex)
        return s.bitmap.data();
    if (index < s.nextIndex || !s.decoder)
        s.start();
    while (s.nextIndex <= index) {
        if (!s.decodeNext())
            s.failFrame(s.nextIndex, AVERROR_EOF);
        if (s.nextIndex == index) {
            s.takeTiming();
            s.convert();
        }
        av_frame_unref(s.decoded.get());
        ++s.nextIndex;
    }
    s.currentIndex = index;
    return s.bitmap.data();
}
