#pragma once
// MediaReader: the reading side of the media layer. cvencode's frame source
// opens one video file with it (any container and codec that FFmpeg reads),
// takes the geometry, bit depth and frame count of the file's first video
// stream, and then fetches the frames by index, each decoded and converted
// into a packed 24-bit device-independent bitmap. The reader owns every
// FFmpeg object of the file and releases them when it is destroyed; it is
// neither copied nor shared.
//
// Every failure throws an Exception whose message is the media layer's own
// text of the failed step (FFmpeg's error text, no context prefix), for
// example "No such file or directory" or "Invalid data found when processing
// input"; a frame that cannot be delivered names its index.
#include "foundation/platform/picture_converter.h"
#include "foundation/string.h"

#include <cstdint>
#include <memory>

class MediaReader
{
public:
    // Size of the bitmap header in front of every delivered frame and of the
    // stream format: a BITMAPINFOHEADER.
    static constexpr int headerSize = 40;

    // The active picture of the composite signal: 768 samples across a 4:3
    // picture of 486 lines, so one sample is 0.84375 lines wide.
    static constexpr int areaWidth = 768;
    static constexpr int areaHeight = 486;

    // How the picture is placed in the active picture.
    enum class Placement {
        asStored, // delivered at the stream's own size, no scaling
        fit, // the whole picture, display aspect kept, black bars beside or above it
        fill, // scaled to cover the area, display aspect kept, the overhang cut off
    };

    struct Options
    {
        Placement placement = Placement::asStored;
        // Each field of a frame (its even and its odd rows) is scaled on its
        // own, so the motion between the two fields stays in its rows.
        bool separateFields = false;
        // Where the container keeps no frame count, count the packets in a
        // demux-only pass; without it frameCount() is -1 for such a file.
        bool countFrames = true;
        // The decoder works on threads of its own (the frames are the same).
        bool threadedDecoding = false;
    };

    // The timing of a delivered frame in ticks of the stream's time base.
    struct FrameTiming
    {
        std::int64_t start = 0;
        std::int64_t duration = 0;
        bool topFieldFirst = true;
    };

    // The path text "-" names standard input.
    static constexpr char standardInputName[] = "-";

    // Opens the file named by the path text (always a local file, whatever
    // the name holds) and its first video stream and
    // learns the frame count: the container's own count, or, where the
    // container keeps none, a demux-only count of the stream's packets (this
    // reads the file once without decoding). Throws Exception on failure,
    // also when the file has no video stream.
    explicit MediaReader(const String& path);
    // The same, with the picture placed as the options say; with a placement
    // other than asStored every frame is delivered at areaWidth x areaHeight.
    // Standard input is read once, in order, and keeps no frame count.
    MediaReader(const String& path, const Options& options);
    ~MediaReader();
    MediaReader(const MediaReader&) = delete;
    MediaReader& operator=(const MediaReader&) = delete;

    // The stream's picture size in pixels (the size every frame is delivered at).
    int width() const;
    int height() const;
    // The stream's own bits per pixel: the coded bits per sample that FFmpeg
    // reports, 24 where it reports none (32 for a 32-bit RGB stream, 16 for a
    // 16-bit one, 8 for a paletted one). The delivered frames are always 24-bit.
    int bitCount() const;
    // Number of frames in the stream, known before the first frame is read;
    // -1 where it is not (see Options::countFrames).
    int frameCount() const;
    // The stream's time base, in which frame timings count: numerator /
    // denominator seconds per tick.
    int timeBaseNumerator() const;
    int timeBaseDenominator() const;
    // The length of the stream (or else of the file) in seconds as the
    // container states it (Matroska in a tag), -1 where it states none.
    double durationSeconds() const;
    // Frames per second as the container states them, 0 where it does not.
    double frameRate() const;

    // The stream format as the bitmap header of a video stream: headerSize
    // bytes, little-endian fields biSize 40, biWidth = width(), biHeight =
    // height() (positive), biPlanes 1, biBitCount = bitCount(), biCompression
    // = the stream's four-character codec tag as the container gives it (0 for
    // uncompressed RGB, and where the container keeps no tag),
    // biSizeImage = the size of one 24-bit frame's rows, then four zero fields.
    const unsigned char* format() const;

    // Frame `index` (0 <= index < frameCount()) as a packed bitmap: a
    // headerSize-byte BITMAPINFOHEADER (biSize 40, biWidth = width(),
    // biHeight = height() positive, biPlanes 1, biBitCount 24, biCompression 0,
    // biSizeImage = stride() * height()), directly followed by height() rows of
    // width() pixels, 3 bytes each in the order blue, green, red, every row
    // padded to stride() bytes, the bottom row first. The pointer stays valid
    // until the next call of frame() or the reader's destruction.
    // Consecutive indices decode one frame each; an index behind the current
    // one decodes again from the start of the stream; one ahead skips forward.
    // Throws Exception for an index out of range and for a frame that cannot
    // be decoded (a truncated or corrupt file).
    const unsigned char* frame(int index);

    // The next frame in order as frame() delivers it, or null after the last;
    // For a reader that only goes forward (standard input, or a file of
    // unknown length).
    const unsigned char* next();
    // When the frame last delivered by frame(), next() or nextDecoded() is shown.
    const FrameTiming& timing() const;

    // The next frame in order decoded but not converted: its planes copied
    // into `picture`, whose memory is reused, for a PictureConverter of
    // layout() to convert, on any thread. False after the last frame; a
    // stream that ends before its known frame count fails as frame() does.
    bool nextDecoded(DecodedPicture& picture);
    // How this reader converts its frames, for converters of its own.
    PictureConverter::Layout layout() const;

    // Row stride of a delivered frame: 3 * width() rounded up to 4 bytes.
    int stride() const;
    // Bytes of a delivered frame, header included: headerSize + stride() * height().
    int frameSize() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};
