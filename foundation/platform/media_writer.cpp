/*
 * Writes one AVI file with a single video stream from bottom-up 24-bit bitmaps. open() picks a
 * table row by four-character code, prepares the encoder that row needs and then the file, since
 * the stream description is taken from the encoder. writeFrame() sends a bitmap down one of three
 * paths (FFmpeg encoder, own Ut Video encoder, plain copy), and they all end in writePacket(). The
 * paths share one packet and one frame counter held in State, and the counter also supplies the
 * timestamps. close() drains the encoder, writes the trailer and reports the first failure of that
 * shutdown as a mediaResult code.
 */
#include "foundation/platform/media_writer.h"

#include "foundation/platform/ffmpeg_owners.h"
#include "foundation/platform/ffmpeg_support.h"
#include "foundation/ut_video_encoder.h"

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

// A compressor: its four-character code, the FFmpeg encoder (none for
// uncompressed bitmaps, which go to the file as they are, and for Ut Video)
// and the pixel format the encoder is fed; Ut Video frames are made by our
// own encoder.
struct Compressor
{
    // Four characters and the terminating zero; only the four are compared.
    char code[5];
    const char* encoder;
    AVPixelFormat pixels;
    bool ownUtVideo = false;
};

// The codes are matched byte for byte, so case counts and the bitmap entry needs its trailing
// space.
constexpr Compressor compressors[] = {
    {"ulrg", nullptr, AV_PIX_FMT_GBRP, true},
    {"DIB ", nullptr, AV_PIX_FMT_BGR24},
    {"FFV1", "ffv1", AV_PIX_FMT_0RGB32},
    {"HFYU", "huffyuv", AV_PIX_FMT_RGB24},
    {"MJPG", "mjpeg", AV_PIX_FMT_YUVJ420P},
    {"H264", "libx264", AV_PIX_FMT_YUV420P},
};

const Compressor* findCompressor(const String& code)
{
    // The comparison below reads exactly four bytes of the text, so any other length has to be
    // turned away first.
    if (code.length() != 4)
        return nullptr;
    for (const Compressor& c : compressors)
        if (std::memcmp(c.code, code.data(), 4) == 0)
            return &c;
    return nullptr;
}

// Keeps running out of memory apart from every other FFmpeg failure, for which the caller names
// the code that fits its step.
std::uint32_t resultOf(int err, std::uint32_t otherwise)
{
    return err == AVERROR(ENOMEM) ? mediaResult::outOfMemory : otherwise;
}

// Frees the muxer context and its stream but does not close the file behind pb, which finish() has
// to do beforehand.
struct OutputFreer
{
    void operator()(AVFormatContext* c) const { avformat_free_context(c); }
};
using Output = std::unique_ptr<AVFormatContext, OutputFreer>;
using Encoder = ffmpeg::Codec;
using ffmpeg::Frame;
using ffmpeg::Packet;
using ffmpeg::Scaler;

} // namespace

// Everything that belongs to one open file. The writer holds a State only between open() and
// close(), so a null _state means that no file is open.
struct MediaWriter::State
{
    // Released in this order by close(): compressor, stream and file.
    Encoder encoder;     // none for uncompressed bitmaps and Ut Video
    std::unique_ptr<UtVideoEncoder> utVideo; // for "ulrg"
    Output output;       // the AVI muxer with its one stream and the file
    // Set once the AVI header is out. Frames are refused before that, and finish() writes a
    // trailer only when it is set.
    bool headerWritten = false;
    Packet packet;
    Frame picture;       // the bitmap in the encoder's pixel format
    Scaler converter;
    int width = 0;
    int height = 0;
    // Frames accepted so far, which is also the timestamp of the next one, so it may rise only
    // after a successful write.
    int frames = 0;
    // Seconds per frame as a fraction, the inverse of the frame rate; one tick is one frame.
    AVRational timeBase{0, 1};

    std::uint32_t openEncoder(const Compressor& compressor);
    std::uint32_t openUtVideo();
    std::uint32_t openFile(const std::string& path, const Compressor& compressor);
    std::uint32_t setUtVideoParameters(AVCodecParameters& p, AVPixelFormat pixels) const;
    std::uint32_t writeRaw(const unsigned char* bits, int stride);
    std::uint32_t writeUtVideo(const unsigned char* bits, int stride);
    std::uint32_t writeStored(int size);
    std::uint32_t writeEncoded(const unsigned char* bits, int stride);
    std::uint32_t sendToEncoder(const AVFrame* frame);
    std::uint32_t writePacket();
    std::uint32_t finish();
};

// Opens the FFmpeg encoder and prepares the picture and the converter that feed it. Both follow
// the encoder's final pixel format, not the table's, because an odd size can change it: 641 x 480
// in H.264 is fed as YUV444P.
std::uint32_t MediaWriter::State::openEncoder(const Compressor& compressor)
{
    const AVCodec* codec = avcodec_find_encoder_by_name(compressor.encoder);
    if (!codec)
        return mediaResult::compressorNotAvailable;
    encoder.reset(avcodec_alloc_context3(codec));
    if (!encoder)
        return mediaResult::outOfMemory;
    AVCodecContext& e = *encoder;
    e.width = width;
    e.height = height;
    e.pix_fmt = compressor.pixels;
    // H.264 subsamples its colour by two in both directions only on even sizes.
    if (e.pix_fmt == AV_PIX_FMT_YUV420P && (width % 2 || height % 2))
        e.pix_fmt = AV_PIX_FMT_YUV444P;
    e.time_base = timeBase;
    e.framerate = av_inv_q(timeBase);
    // With no B-frames either, packets leave the encoder in the order the pictures went in.
    e.gop_size = 1; // every frame a key frame
    e.max_b_frames = 0;
    AVDictionary* options = nullptr;
    if (e.pix_fmt == AV_PIX_FMT_YUVJ420P) {
        e.color_range = AVCOL_RANGE_JPEG;
        // Asks for a fixed quantiser of 3 instead of a bit rate. global_quality counts in lambda
        // units, so the 3 is scaled by FF_QP2LAMBDA (118), giving 354.
        e.flags |= AV_CODEC_FLAG_QSCALE;
        e.global_quality = FF_QP2LAMBDA * 3;
    } else if (codec->id == AV_CODEC_ID_H264) {
        // These tags describe what the converter produces: swscale's default is the BT.601 matrix
        // in limited range. Changing one side alone would shift the colours on playback.
        e.colorspace = AVCOL_SPC_SMPTE170M;
        e.color_range = AVCOL_RANGE_MPEG;
        av_dict_set(&options, "crf", "20", 0);
    }
    const int err = avcodec_open2(&e, codec, &options);
    // avcodec_open2 leaves the options it did not use in the dictionary, so it is freed on success
    // and failure alike.
    av_dict_free(&options);
    if (err < 0)
        return resultOf(err, mediaResult::compressorError);

    picture.reset(av_frame_alloc());
    if (!picture)
        return mediaResult::outOfMemory;
    picture->format = e.pix_fmt;
    picture->width = width;
    picture->height = height;
    if (int e2 = av_frame_get_buffer(picture.get(), 0); e2 < 0)
        return resultOf(e2, mediaResult::compressorError);
    // Source and target have the same size, so this only converts the pixel format and resamples
    // the colour planes.
    converter.reset(sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, e.pix_fmt,
                                   SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INP |
                                       SWS_BITEXACT,
                                   nullptr, nullptr, nullptr));
    if (!converter)
        return mediaResult::compressorError;
    return mediaResult::ok;
}

// Turns a failed allocation into a result code, as the other opening steps report theirs.
std::uint32_t MediaWriter::State::openUtVideo()
{
    try {
        utVideo = std::make_unique<UtVideoEncoder>(width, height);
    } catch (const std::bad_alloc&) {
        return mediaResult::outOfMemory;
    }
    return mediaResult::ok;
}

// Creates the muxer, describes its one stream, opens the file and writes the header. The encoder,
// where there is one, must already be open, because the stream parameters are copied from it.
std::uint32_t MediaWriter::State::openFile(const std::string& path, const Compressor& compressor)
{
    AVFormatContext* raw = nullptr;
    if (int err = avformat_alloc_output_context2(&raw, nullptr, "avi", nullptr); err < 0 || !raw)
        return resultOf(err, mediaResult::internalError);
    // Ownership is taken at once, so that each early return below leaves the context to be freed
    // by finish().
    output.reset(raw);
    AVStream* stream = avformat_new_stream(raw, nullptr);
    if (!stream)
        return mediaResult::outOfMemory;
    stream->time_base = timeBase;
    stream->avg_frame_rate = av_inv_q(timeBase);
    if (encoder) {
        if (int err = avcodec_parameters_from_context(stream->codecpar, encoder.get()); err < 0)
            return resultOf(err, mediaResult::internalError);
    } else if (utVideo) {
        if (std::uint32_t r = setUtVideoParameters(*stream->codecpar, compressor.pixels); r != mediaResult::ok)
            return r;
    } else {
        AVCodecParameters& p = *stream->codecpar;
        p.codec_type = AVMEDIA_TYPE_VIDEO;
        p.codec_id = AV_CODEC_ID_RAWVIDEO;
        p.codec_tag = 0; // BI_RGB
        p.format = compressor.pixels;
        p.width = width;
        p.height = height;
        p.bits_per_coded_sample = 24;
    }
    // Always a local file, also when the name holds a colon.
    if (int err = avio_open(&raw->pb, ("file:" + path).c_str(), AVIO_FLAG_WRITE); err < 0)
        return resultOf(err, mediaResult::fileOpenError);
    AVDictionary* options = nullptr;
    // The bitmaps are bottom-up, so the header says so with a positive height.
    av_dict_set(&options, "flipped_raw_rgb", "1", 0);
    const int err = avformat_write_header(raw, &options);
    av_dict_free(&options);
    if (err < 0)
        return resultOf(err, mediaResult::fileWriteError);
    headerWritten = true;
    return mediaResult::ok;
}

// The stream of our own Ut Video frames, described as FFmpeg's encoder would.
std::uint32_t MediaWriter::State::setUtVideoParameters(AVCodecParameters& p, AVPixelFormat pixels) const
{
    p.codec_type = AVMEDIA_TYPE_VIDEO;
    p.codec_id = AV_CODEC_ID_UTVIDEO;
    p.codec_tag = MKTAG('U', 'L', 'R', 'G');
    p.format = pixels; // what FFmpeg decodes it to
    p.width = width;
    p.height = height;
    p.bits_per_coded_sample = 24;
    const auto extradata = utVideo->extradata();
    // The stream parameters free this block with FFmpeg's own allocator, so it must come from
    // av_mallocz. The zeroed padding behind the data is required because FFmpeg's bitstream
    // readers may read past the end.
    p.extradata = static_cast<std::uint8_t*>(av_mallocz(extradata.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!p.extradata)
        return mediaResult::outOfMemory;
    std::memcpy(p.extradata, extradata.data(), extradata.size());
    p.extradata_size = static_cast<int>(extradata.size());
    return mediaResult::ok;
}

// The common end of all write paths: hands the shared packet to the muxer and leaves it blank for
// the next frame.
std::uint32_t MediaWriter::State::writePacket()
{
    AVStream* stream = output->streams[0];
    packet->stream_index = 0;
    // An encoder's packets are timed in its own time base, while the muxer expects the stream's.
    if (encoder)
        av_packet_rescale_ts(packet.get(), encoder->time_base, stream->time_base);
    const int err = av_write_frame(output.get(), packet.get());
    // av_write_frame does not take the packet over. The unref releases a buffer the packet owns,
    // and merely forgets the pointer where the data was borrowed from an encoder or a caller.
    av_packet_unref(packet.get());
    // File output is buffered, so a failed disk write can show up in pb->error although the call
    // itself returned success; err is then not negative and the result is fileWriteError.
    if (err < 0 || output->pb->error < 0)
        return resultOf(err, mediaResult::fileWriteError);
    return mediaResult::ok;
}

// Hands a picture (or, with none, the end of the pictures) to the encoder and
// writes every packet it gives back.
std::uint32_t MediaWriter::State::sendToEncoder(const AVFrame* frame)
{
    // A null frame starts the drain, after which the encoder takes no more pictures.
    int err = avcodec_send_frame(encoder.get(), frame);
    if (err < 0)
        return resultOf(err, mediaResult::compressorError);
    for (;;) {
        err = avcodec_receive_packet(encoder.get(), packet.get());
        // EAGAIN means the encoder wants another picture first, and EOF that the drain is
        // complete. Neither is a failure, and a picture may well yield no packet yet. Emptying the
        // encoder every time also keeps it ready to accept the next picture.
        if (err == AVERROR(EAGAIN) || err == AVERROR_EOF)
            return mediaResult::ok;
        if (err < 0)
            return resultOf(err, mediaResult::compressorError);
        if (std::uint32_t r = writePacket(); r != mediaResult::ok)
            return r;
    }
}

// An uncompressed frame is the bitmap itself, rows padded to 4 bytes.
std::uint32_t MediaWriter::State::writeRaw(const unsigned char* bits, int stride)
{
    // Rounds the row up to a multiple of 4: a width of 5 gives 15 bytes of pixels and a row of 16.
    // open() has checked that this and the product with the height fit an int.
    const int rowBytes = (3 * width + 3) & ~3;
    if (int err = av_new_packet(packet.get(), rowBytes * height); err < 0)
        return resultOf(err, mediaResult::outOfMemory);
    // Rows are copied one by one because the caller's stride may differ from the file's. Their
    // order stays bottom-up, and the padding is zeroed so that no stray bytes reach the file.
    for (int y = 0; y < height; ++y) {
        unsigned char* row = packet->data + static_cast<size_t>(y) * rowBytes;
        std::memcpy(row, bits + static_cast<size_t>(y) * stride, 3 * width);
        std::memset(row + 3 * width, 0, rowBytes - 3 * width);
    }
    return writeStored(rowBytes * height);
}

// A Ut Video frame is written from the encoder's own buffer, without a copy.
std::uint32_t MediaWriter::State::writeUtVideo(const unsigned char* bits, int stride)
{
    std::size_t size = 0;
    try {
        // Must run before frame() is read below, as it fills the buffer that frame() points to.
        size = utVideo->encode(bits, stride);
    } catch (const std::length_error&) {
        return mediaResult::compressorError;
    }
    if (size > static_cast<std::size_t>(INT_MAX))
        return mediaResult::compressorError;
    // The packet only borrows the encoder's buffer; writePacket() drops the pointer again before
    // the next encode.
    packet->data = const_cast<std::uint8_t*>(utVideo->frame());
    return writeStored(static_cast<int>(size));
}

// Writes the packet's `size` bytes as the next frame, a key frame.
std::uint32_t MediaWriter::State::writeStored(int size)
{
    // Expects packet->data to be set already; the timestamp is the number of the frame.
    packet->size = size;
    packet->pts = packet->dts = frames;
    packet->duration = 1;
    packet->flags |= AV_PKT_FLAG_KEY;
    return writePacket();
}

// The bottom-up bitmap is read upwards from its last row into the encoder's picture.
std::uint32_t MediaWriter::State::writeEncoded(const unsigned char* bits, int stride)
{
    // The encoder may still hold a reference to the previous picture's buffer. This gives the
    // picture a fresh one in that case, so that the conversion does not overwrite a frame still
    // waiting to be encoded.
    if (int err = av_frame_make_writable(picture.get()); err < 0)
        return resultOf(err, mediaResult::outOfMemory);
    // With a height of 4 and a stride of 12 the reading starts at byte 36 and goes on to 24, 12
    // and 0, which turns the picture top-down.
    const unsigned char* source[4] = {bits + static_cast<size_t>(height - 1) * stride, nullptr,
                                      nullptr, nullptr};
    const int sourceStride[4] = {-stride, 0, 0, 0};
    if (sws_scale(converter.get(), source, sourceStride, 0, height, picture->data,
                  picture->linesize) != height)
        return mediaResult::compressorError;
    picture->pts = frames;
    picture->pict_type = AV_PICTURE_TYPE_I;
    picture->key_frame = 1;
    return sendToEncoder(picture.get());
}

// Ends the file and releases everything, also after an open() that failed halfway. Later steps run
// even when an earlier one failed, and the first failure is the one returned.
std::uint32_t MediaWriter::State::finish()
{
    std::uint32_t result = mediaResult::ok;
    if (headerWritten) {
        // Pictures the encoder held back must come out before the trailer, which completes the
        // file.
        if (encoder)
            result = sendToEncoder(nullptr);
        if (av_write_trailer(output.get()) < 0 && result == mediaResult::ok)
            result = mediaResult::fileWriteError;
    }
    encoder.reset();
    utVideo.reset();
    if (output && output->pb) {
        // The error has to be read before avio_closep, which frees pb and sets it to null.
        if (output->pb->error < 0 && result == mediaResult::ok)
            result = mediaResult::fileWriteError;
        if (avio_closep(&output->pb) < 0 && result == mediaResult::ok)
            result = mediaResult::fileWriteError;
    }
    output.reset();
    headerWritten = false;
    converter.reset();
    picture.reset();
    packet.reset();
    return result;
}

MediaWriter::MediaWriter() = default;

// The result of close() is lost here, so a caller who needs to know whether the end of the file
// was written must call close() itself.
MediaWriter::~MediaWriter() { close(); }

std::uint32_t MediaWriter::open(const String& path, int width, int height, int rateNumerator,
                                int rateDenominator, const String& compressor)
{
    ffmpeg::keepQuiet();
    // A file still open is finished first, and its result is not reported.
    close();
    const Compressor* chosen = findCompressor(compressor);
    if (!chosen)
        return mediaResult::compressorNotAvailable;
    // The first bound keeps 3 * width + 3 within an int, the second the whole frame: at a width of
    // 1920 a row has 5760 bytes, so heights up to 372827 pass. The order matters, as the second
    // test computes the row size that the first one makes safe to compute.
    if (width <= 0 || height <= 0 || rateNumerator <= 0 || rateDenominator <= 0 ||
        width > (INT_MAX - 3) / 3 || INT_MAX / ((3 * width + 3) & ~3) < height)
        return mediaResult::badParameters;

    _state = std::make_unique<State>();
    State& s = *_state;
    s.width = width;
    s.height = height;
    // The rate is inverted and reduced: 50/2 frames per second become a time base of 1/25, and
    // 30000/1001 becomes 1001/30000.
    av_reduce(&s.timeBase.num, &s.timeBase.den, rateDenominator, rateNumerator, INT_MAX);
    s.packet.reset(av_packet_alloc());
    std::uint32_t result = s.packet ? mediaResult::ok : mediaResult::outOfMemory;
    if (result == mediaResult::ok && chosen->encoder)
        result = s.openEncoder(*chosen);
    if (result == mediaResult::ok && chosen->ownUtVideo)
        result = s.openUtVideo();
    // The file comes last, so a compressor that cannot be opened leaves an existing file of that
    // name untouched.
    if (result == mediaResult::ok)
        result = s.openFile(path.toStdString(), *chosen);
    if (result != mediaResult::ok)
        close();
    return result;
}

// Takes a bitmap with its bottom row first. The stride may exceed the row's pixels but must be
// positive, so a top-down picture cannot be passed with a negative one.
std::uint32_t MediaWriter::writeFrame(const unsigned char* bits, int stride)
{
    if (!_state || !_state->headerWritten)
        return mediaResult::badHandle;
    State& s = *_state;
    if (!bits || stride < 3 * s.width)
        return mediaResult::badParameters;
    const std::uint32_t result = s.encoder   ? s.writeEncoded(bits, stride)
                                 : s.utVideo ? s.writeUtVideo(bits, stride)
                                             : s.writeRaw(bits, stride);
    // With an encoder this counts the picture as accepted, even if its packet comes out only later
    // or in finish().
    if (result == mediaResult::ok)
        ++s.frames;
    return result;
}

// Tells before any file is open whether writeEncodedFrame() will apply to this compressor; an
// unknown code gives false.
bool MediaWriter::encodesOwnFrames(const String& compressor)
{
    const Compressor* chosen = findCompressor(compressor);
    return chosen && chosen->ownUtVideo;
}

// Writes a Ut Video frame that was encoded elsewhere, so the conversion and compression in
// writeFrame() are skipped. It shares the frame counter with writeFrame(), and frames land in the
// file in the order of the calls.
std::uint32_t MediaWriter::writeEncodedFrame(const unsigned char* frame, std::size_t size)
{
    if (!_state || !_state->headerWritten || !_state->utVideo)
        return mediaResult::badHandle;
    // The packet's size field is an int, hence the upper limit.
    if (!frame || size == 0 || size > static_cast<std::size_t>(INT_MAX))
        return mediaResult::badParameters;
    State& s = *_state;
    s.packet->data = const_cast<std::uint8_t*>(frame);
    const std::uint32_t result = s.writeStored(static_cast<int>(size));
    if (result == mediaResult::ok)
        ++s.frames;
    return result;
}

// Falls back to 0 once the file is closed, so the count has to be read before close().
int MediaWriter::frameCount() const { return _state ? _state->frames : 0; }

// Can be called repeatedly: without an open file it does nothing and returns ok.
std::uint32_t MediaWriter::close()
{
    if (!_state)
        return mediaResult::ok;
    const std::uint32_t result = _state->finish();
    _state.reset();
    return result;
}
