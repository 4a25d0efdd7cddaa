#pragma once
// MediaWriter: the writing side of the media layer. cvdecode's AVI writer
// creates one AVI file with it: one video stream at a fixed frame rate, fed
// with 24-bit bottom-up bitmaps (blue, green, red; rows padded to 4 bytes),
// every frame compressed on its own as a key frame by the compressor named
// by a four-character code. The file is finished (trailer and index written)
// by close(), which the destructor calls too, so the frames written before a
// failure stay readable.
//
// Like the video-file service it stands in for, the writer reports failures
// as result codes (below) and leaves turning them into messages to its user.
#include "foundation/string.h"

#include <cstdint>
#include <memory>

namespace mediaResult {
// Success, and the video-file service's failure codes the writer can give.
constexpr std::uint32_t ok = 0;
constexpr std::uint32_t unsupported = 0x80044065;
constexpr std::uint32_t badFormat = 0x80044066;
constexpr std::uint32_t outOfMemory = 0x80044067;
constexpr std::uint32_t internalError = 0x80044068;
constexpr std::uint32_t badParameters = 0x8004406A;
constexpr std::uint32_t badHandle = 0x8004406C;
constexpr std::uint32_t fileWriteError = 0x8004406E;
constexpr std::uint32_t fileOpenError = 0x8004406F;
constexpr std::uint32_t compressorError = 0x80044070;
constexpr std::uint32_t compressorNotAvailable = 0x80044071;
} // namespace mediaResult

class MediaWriter
{
public:
    // The compressors, by four-character code (compared exactly):
    //   "ulrg"  Ut Video on planar RGB, lossless (the default), by our own
    //           UtVideoEncoder: left prediction, Huffman coded
    //   "DIB "  uncompressed 24-bit bitmaps, the rows exactly as given
    //   "FFV1"  FFV1 on 32-bit RGB, lossless
    //   "HFYU"  Huffyuv on 24-bit RGB, lossless
    //   "MJPG"  Motion JPEG, lossy
    //   "H264"  H.264 by libx264, lossy, intra frames only
    static constexpr const char defaultCompressor[] = "ulrg";

    MediaWriter();
    ~MediaWriter();
    MediaWriter(const MediaWriter&) = delete;
    MediaWriter& operator=(const MediaWriter&) = delete;

    // Creates (or truncates) the AVI file named by the path text, with one
    // video stream of width x height pixels whose time base is exactly
    // rateDenominator / rateNumerator seconds, one frame per unit. The
    // compressor is checked and opened before the file is touched, so a
    // compressor failure leaves an existing file as it was. Returns ok, or
    // compressorNotAvailable (unknown code, or FFmpeg lacks the encoder),
    // compressorError (the encoder refuses the picture), badParameters (a
    // size or rate that is not positive), fileOpenError, fileWriteError or
    // outOfMemory. After a failure the writer holds nothing.
    std::uint32_t open(const String& path, int width, int height, int rateNumerator,
                       int rateDenominator, const String& compressor);

    // Appends one frame, compressed as a key frame: height rows of width
    // pixels, 3 bytes each (blue, green, red), the bottom row first, each row
    // `stride` bytes from the previous one. Returns ok, badHandle (not open),
    // badParameters (a stride shorter than a row), compressorError,
    // fileWriteError or outOfMemory.
    std::uint32_t writeFrame(const unsigned char* bits, int stride);

    // Whether frames of this compressor are made by our own encoder (a
    // UtVideoEncoder of the picture's size), which can then run elsewhere,
    // on another thread, with writeEncodedFrame taking its frames.
    static bool encodesOwnFrames(const String& compressor);

    // Appends one frame that our own encoder made from the bitmap (`size`
    // bytes), as writeFrame would have. Returns ok, badHandle (not open, or
    // the compressor is not our own), badParameters (no bytes),
    // fileWriteError or outOfMemory.
    std::uint32_t writeEncodedFrame(const unsigned char* frame, std::size_t size);

    // Frames appended so far.
    int frameCount() const;

    // Drains the compressor, writes the trailer and the index and closes the
    // file; afterwards the writer holds nothing. Returns ok (also when nothing
    // was open) or fileWriteError when the file could not be finished.
    std::uint32_t close();

private:
    struct State;
    std::unique_ptr<State> _state;
};
