#include "foundation/platform/ffmpeg_encoder.h"

#include "foundation/platform/ffmpeg_owners.h"
#include "foundation/platform/ffmpeg_support.h"

#include <cerrno>
#include <climits>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

// libx265 keeps copies of its parameter strings when it opens and never
// frees them (a few hundred bytes a file); the leak checker of a sanitized
// build is told so rather than failing every H.265 run.
#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __lsan_default_suppressions() { return "leak:libx265.so\n"; }
#endif

namespace {

constexpr const char compressorError[] = "Compressor error";

AVPixelFormat pixelFormat(const char* name, const char* encoder)
{
    const AVPixelFormat format = av_get_pix_fmt(name);
    if (format == AV_PIX_FMT_NONE)
        ffmpeg::fail(compressorError, std::string(encoder) + " : no pixel format " + name);
    return format;
}

// Whether the format halves the colour planes in a direction the picture
// cannot be halved in.
bool subsamplesOddSize(AVPixelFormat format, int width, int height)
{
    const AVPixFmtDescriptor* d = av_pix_fmt_desc_get(format);
    return (d->log2_chroma_w && width % 2) || (d->log2_chroma_h && height % 2);
}

// Opens the encoder with the options of the table; an option the encoder
// does not know is a fault of the table, not to be passed over.
void openCodec(AVCodecContext& e, const AVCodec& codec, const char* optionText, const std::string& x265)
{
    AVDictionary* options = nullptr;
    int err = optionText ? av_dict_parse_string(&options, optionText, "=", ":", 0) : 0;
    if (err >= 0 && !x265.empty())
        err = av_dict_set(&options, "x265-params", x265.c_str(), 0);
    if (err >= 0)
        err = avcodec_open2(&e, &codec, &options);
    const AVDictionaryEntry* left = av_dict_get(options, "", nullptr, AV_DICT_IGNORE_SUFFIX);
    const std::string unknown = left ? left->key : "";
    av_dict_free(&options);
    if (err < 0)
        ffmpeg::fail(compressorError, codec.name, err);
    if (!unknown.empty())
        ffmpeg::fail(compressorError, std::string(codec.name) + " : no option " + unknown);
}

// libx265 writes the colour description and the mastering display into
// the stream only from its own parameters: BT.2020 primaries in units of
// 0.00002, D65 white, luminance in units of 0.0001 cd/m², the content's
// light levels in cd/m².
std::string hdrOptions(const FFmpegEncoderChoice& choice, const VideoColour& colour)
{
    if (!colour.hdr || std::string(choice.encoder) != "libx265")
        return "";
    const auto whole = [](double v) { return std::to_string(static_cast<long long>(v + 0.5)); };
    return "log-level=error:colorprim=bt2020:transfer=smpte2084:colormatrix=bt2020nc:range=limited:hdr10=1:repeat-"
           "headers=1"
           ":master-display=G(8500,39850)B(6550,2300)R(35400,14600)WP(15635,16450)L("
        + whole(colour.peakLuminance * 10000.0) + ",50)" + ":max-cll=" + whole(colour.peakLuminance) + ","
        + whole(colour.paperWhite);
}

} // namespace

struct FFmpegEncoder::State
{
    ffmpeg::Codec codec;
    ffmpeg::Frame picture; // the bitmap in the encoder's pixel format
    ffmpeg::Scaler converter;
    ffmpeg::Packet packet;
    std::string name;
    int height = 0;
    VideoColour colour;

    void send(const AVFrame* frame, const PacketSink& sink);
};

bool FFmpegEncoder::exists(const char* encoder)
{
    ffmpeg::keepQuiet();
    return avcodec_find_encoder_by_name(encoder) != nullptr;
}

FFmpegEncoder::FFmpegEncoder(const FFmpegEncoderChoice& choice, int width, int height, int rateNumerator,
                             int rateDenominator, bool globalHeader, const VideoColour& colour)
    : _state(std::make_unique<State>())
{
    ffmpeg::keepQuiet();
    State& s = *_state;
    s.name = choice.encoder;
    s.height = height;
    s.colour = colour;
    const AVCodec* found = avcodec_find_encoder_by_name(choice.encoder);
    if (!found)
        ffmpeg::fail("Compressor not available", "FFmpeg has no encoder " + s.name);
    s.codec.reset(avcodec_alloc_context3(found));
    s.packet.reset(av_packet_alloc());
    s.picture.reset(av_frame_alloc());
    if (!s.codec || !s.packet || !s.picture)
        ffmpeg::fail(compressorError, s.name, AVERROR(ENOMEM));

    AVCodecContext& e = *s.codec;
    e.width = width;
    e.height = height;
    e.pix_fmt = pixelFormat(choice.pixels, choice.encoder);
    if (choice.oddSizePixels && subsamplesOddSize(e.pix_fmt, width, height))
        e.pix_fmt = pixelFormat(choice.oddSizePixels, choice.encoder);
    av_reduce(&e.time_base.num, &e.time_base.den, rateDenominator, rateNumerator, INT_MAX);
    e.framerate = av_inv_q(e.time_base);
    e.gop_size = 1; // every frame a key frame
    e.max_b_frames = 0;
    if (globalHeader)
        e.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const bool rgb = (av_pix_fmt_desc_get(e.pix_fmt)->flags & AV_PIX_FMT_FLAG_RGB) != 0;
    if (colour.hdr) {
        e.color_trc = AVCOL_TRC_SMPTE2084;
        e.color_primaries = AVCOL_PRI_BT2020;
        e.colorspace = rgb ? AVCOL_SPC_RGB : AVCOL_SPC_BT2020_NCL;
        e.color_range = rgb ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    }

    openCodec(e, *found, choice.options, hdrOptions(choice, colour));
    s.picture->format = e.pix_fmt;
    s.picture->width = width;
    s.picture->height = height;
    // Some encoders (ProRes) describe each frame's colour from the frame.
    if (colour.hdr) {
        s.picture->color_trc = e.color_trc;
        s.picture->color_primaries = e.color_primaries;
        s.picture->colorspace = e.colorspace;
        s.picture->color_range = e.color_range;
    }
    if (int e2 = av_frame_get_buffer(s.picture.get(), 0); e2 < 0)
        ffmpeg::fail(compressorError, s.name, e2);
    const AVPixelFormat bitmap = colour.hdr ? AV_PIX_FMT_BGR48LE : AV_PIX_FMT_BGR24;
    s.converter.reset(sws_getContext(width, height, bitmap, width, height, e.pix_fmt,
                                     SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP | SWS_BITEXACT, nullptr,
                                     nullptr, nullptr));
    if (!s.converter)
        ffmpeg::fail(compressorError, s.name + " : cannot convert to " + av_get_pix_fmt_name(e.pix_fmt));
    // The codes become Y'CbCr by the BT.2020 matrix, on the studio range.
    if (colour.hdr && !rgb) {
        const int* coefficients = sws_getCoefficients(SWS_CS_BT2020);
        sws_setColorspaceDetails(s.converter.get(), coefficients, 1, coefficients, 0, 0, 1 << 16, 1 << 16);
    }
}

FFmpegEncoder::~FFmpegEncoder() = default;

const AVCodecContext& FFmpegEncoder::context() const { return *_state->codec; }

const VideoColour& FFmpegEncoder::colour() const { return _state->colour; }

// Hands a picture (or, with none, the end of the pictures) to the encoder and
// passes on every packet it gives back.
void FFmpegEncoder::State::send(const AVFrame* frame, const PacketSink& sink)
{
    int err = avcodec_send_frame(codec.get(), frame);
    if (err < 0)
        ffmpeg::fail(compressorError, name, err);
    for (;;) {
        err = avcodec_receive_packet(codec.get(), packet.get());
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return;
        if (err < 0)
            ffmpeg::fail(compressorError, name, err);
        const AVPacket& p = *packet;
        const EncodedPacket encoded{
            {p.data, static_cast<std::size_t>(p.size)}, p.pts, p.dts, p.duration, (p.flags & AV_PKT_FLAG_KEY) != 0};
        struct Unref
        {
            AVPacket* p;
            ~Unref() { av_packet_unref(p); }
        } unref{packet.get()};
        sink(encoded);
    }
}

// The bottom-up bitmap is read upwards from its last row into the encoder's picture.
void FFmpegEncoder::encode(const unsigned char* bits, std::ptrdiff_t stride, std::int64_t index, const PacketSink& sink)
{
    State& s = *_state;
    if (int err = av_frame_make_writable(s.picture.get()); err < 0)
        ffmpeg::fail(compressorError, s.name, err);
    const unsigned char* source[4] = {bits + (s.height - 1) * stride, nullptr, nullptr, nullptr};
    const int sourceStride[4] = {static_cast<int>(-stride), 0, 0, 0};
    if (sws_scale(s.converter.get(), source, sourceStride, 0, s.height, s.picture->data, s.picture->linesize)
        != s.height)
        ffmpeg::fail(compressorError, s.name + " : the picture could not be converted");
    s.picture->pts = index;
    s.picture->pict_type = AV_PICTURE_TYPE_I;
    s.picture->key_frame = 1;
    s.send(s.picture.get(), sink);
}

void FFmpegEncoder::finish(const PacketSink& sink) { _state->send(nullptr, sink); }
