#pragma once
// FFmpegMuxer: the container side of the media writer. The writer makes one
// per output file: the container is settled first (nothing touches the disk
// yet), then the one video stream is described, by a plain format for packets
// made outside FFmpeg or by the FFmpegEncoder that makes them; open() creates
// the file and writes its header, writePacket() appends packets in order and
// finish() writes the trailer and the index.
//
// A write that fails in the middle (a full disk, a file size limit) leaves
// the file cut short, with no index. So that the file still reads to its
// end, the muxer notes, for every packet, how far the file reached once the
// packet was out; finish() then cuts the file back to its last whole packet
// and finishes it there: a second muxer of the same container is led through
// the header and the packets kept, with stand-in data of the same sizes at
// the same positions and its writes dropped (the file holds them already),
// and then writes its trailer and index, which refer to the file as it is.
// When even that does not fit, fewer packets are kept, down to none. The
// packets of every stream (the sound's too) are written at once, not
// interleaved by FFmpeg, so that each is in the file when its mark is
// taken; whoever writes a further stream writes it in step with the video.
//
// Failures throw Exception whose
// message starts with the writer's text of the failed step ("File open
// error", "File write error", ...), followed by " : " and the path and FFmpeg's
// or the system's reason.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

class FFmpegEncoder;
struct AVCodecParameters;
struct AVPacket;

// One compressed frame on its way to the file: plain data, so that it can be
// made on one thread and written on another. Times count frames.
struct EncodedPacket
{
    std::span<const unsigned char> bytes;
    std::int64_t pts = 0;
    std::int64_t dts = 0;
    std::int64_t duration = 1;
    bool key = true;
};

// A video stream whose packets are made outside FFmpeg, described by FFmpeg's
// names: its codec ("rawvideo", "utvideo"), the pixel format the codec
// decodes to, the codec tag the container stores (0 for none) and the stream
// header data a decoder needs.
struct VideoStreamFormat
{
    std::string codec;
    std::string pixels;
    std::uint32_t tag = 0;
    int width = 0;
    int height = 0;
    int bitsPerCodedSample = 0;
    std::vector<unsigned char> extradata;
    // Raw rows stored bottom-up, as bitmaps are (only a container that keeps
    // bitmaps takes them so).
    bool bottomUp = false;
};

class FFmpegMuxer
{
public:
    // Settles the container by FFmpeg's muxer name ("avi", "matroska", ...)
    // for the file at `path` (the name that messages give), with frames of
    // rateDenominator / rateNumerator seconds. Throws "Internal error" when
    // FFmpeg has no such muxer.
    FFmpegMuxer(const std::string& path, const std::string& container, int rateNumerator, int rateDenominator);
    ~FFmpegMuxer();
    FFmpegMuxer(const FFmpegMuxer&) = delete;
    FFmpegMuxer& operator=(const FFmpegMuxer&) = delete;

    // Whether the container keeps the codec's setup in its header instead of
    // in every frame (an encoder must be told before it is opened).
    bool wantsGlobalHeader() const;
    // Whether the container stores raw bitmaps bottom-up.
    bool keepsBitmapsBottomUp() const;

    // Describes the one stream; called once, before open().
    void addStream(const VideoStreamFormat& format);
    void addStream(const FFmpegEncoder& encoder);

    // Creates (or truncates) the file and writes the header: the path's
    // file, or `file` where the data goes elsewhere until it is complete.
    void open(const std::string& file = std::string());
    // The same for `file`, which its caller has just created empty (a
    // replacing file's temporary), opened without truncating it: ext4
    // writes a file that was truncated at opening out to the disk as a
    // whole when it is closed, and the run would wait for that.
    void openCreated(const std::string& file);
    // Writes the header to standard output, which takes the file's place.
    void openStandardOutput();
    // Appends one packet; its times are rescaled from frames to the stream's
    // time base.
    void writePacket(const EncodedPacket& packet);
    // Writes the trailer and the index and closes the file; without an open
    // file it does nothing. The file is closed also when finishing fails.
    // After a failed write, or when the trailer does not fit, the file (not
    // standard output) is cut back to its last whole packet and finished
    // there, as told above. Throws
    // the failure to write the trailer (after cutting back); a failure
    // that writePacket() threw before is not thrown again.
    void finish();
    // The packets the file holds once finished: all that were written, or
    // those kept when it was cut back (0: the file is no use).
    std::int64_t packetsInFile() const;
    // Whether a write failed, so that the file was cut back.
    bool cutShort() const;

    const std::string& path() const;

    // For streams beside the video that the media layer makes with FFmpeg's
    // own objects (the sound): FFmpeg's name of the container ("avi",
    // "matroska", "mp4", ...), a further stream described by its codec's
    // parameters with times in ticks of timeBaseNumerator /
    // timeBaseDenominator seconds (before open(); returns the stream's
    // index), and a packet of such a stream, its times in those ticks
    // (noted as the video's are, so that a file cut back keeps it).
    std::string containerName() const;
    // For a stream copied from another file: whether the container takes
    // it (its codec, as the muxer accepts it), whether it keeps times
    // before the file's start (an encoder's priming, hidden by an edit
    // list), and whether it keeps the time of sound that starts after the
    // file's start (AVI lays sound out from the start).
    bool takesStream(const AVCodecParameters& parameters, int timeBaseNumerator, int timeBaseDenominator) const;
    bool keepsNegativeTimes() const;
    bool keepsSoundTimes() const;
    int addStream(const AVCodecParameters& parameters, int timeBaseNumerator, int timeBaseDenominator);
    void writeStreamPacket(int stream, AVPacket& packet, int timeBaseNumerator, int timeBaseDenominator);

private:
    struct State;
    std::unique_ptr<State> _state;
};
