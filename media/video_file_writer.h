#pragma once
// VideoFileWriter: cvdecode's output file. The driver opens it once with the output
// size, the frame rate (60000/1001, one frame per field) and the compressor
// code, renders each field straight into the writer's 24-bit bitmap (bits()
// and stride(): blue, green, red bytes, rows bottom-up, each row padded to 4
// bytes) and appends it with writeFrame() as one key frame. close() finishes
// the file; the destructor does the same while an exception passes, so the
// frames written before a failure stay readable (a run that fails before its
// first frame leaves no file). One writer per run.
#include "foundation/file_system_object.h"
#include "foundation/string.h"
#include "media/media_writer.h"

#include <cstdint>
#include <memory>

// The message of a failure code of the video-file service ("File open error",
// "Compressor not available", ..., "Error code: 0x" and 8 hexadecimal digits
// for a code it does not name).
String videoFileErrorMessage(std::uint32_t code);

class VideoFileWriter
{
public:
    VideoFileWriter();
    ~VideoFileWriter();
    VideoFileWriter(const VideoFileWriter&) = delete;
    VideoFileWriter& operator=(const VideoFileWriter&) = delete;

    // Prepares the bitmap, then starts the file with one video stream of
    // width x height pixels at rateNumerator / rateDenominator frames a
    // second, compressed by `compressor` (see MediaWriter for the codes and
    // the containers, which the path's extension chooses).
    // Throws Exception: the system text of EINVAL for a width or height
    // below 1, otherwise MediaWriter's message of the failure ("File open
    // error" also for a null path); the writer then holds only what it had
    // created (close() releases it).
    // With colour.hdr the bitmap holds 16-bit words, 6 bytes a pixel.
    void open(const FileSystemObject& path, int width, int height, int rateNumerator, int rateDenominator,
              const String& compressor = MediaWriter::defaultCompressor, const VideoColour& colour = {});
    // The same for an output named by its text as the user wrote it: "-" is
    // NUT on standard output, any other text a path.
    void open(const String& output, int width, int height, int rateNumerator, int rateDenominator,
              const String& compressor = MediaWriter::defaultCompressor, const VideoColour& colour = {});
    // The bitmap's row stride for a picture `width` pixels wide.
    static int strideFor(int width, const VideoColour& colour);

    // The bitmap the driver fills: the first byte of the bottom row and the
    // distance between rows in bytes (3 * width rounded up to 4).
    unsigned char* bits() const { return _bits.get(); }
    int stride() const { return _stride; }
    // Bytes of the bitmap's rows: stride() * height.
    int sizeImage() const { return _sizeImage; }

    // Appends the bitmap as the next frame, a key frame; throws Exception
    // with MediaWriter's message when the frame cannot be written.
    void writeFrame();
    // The same for a bitmap of the same layout held elsewhere (a frame
    // rendered on another thread).
    void writeFrame(const unsigned char* bits);
    // Appends a frame that a back end made on another thread, as the media
    // writer's compressor() and backEndSetup() describe it (packets in frame
    // order).
    void writePacket(const EncodedPacket& packet);
    // What a worker needs to make a back end that encodes as this writer's.
    const Compressor& compressor() const { return _media.compressor(); }
    const BackEndSetup& backEndSetup() const { return _media.backEndSetup(); }
    // The sound of the files opened from now on (see MediaWriter).
    void setSound(const SoundRequest& sound) { _media.setSound(sound); }
    // Index of the next frame to write: the number of frames written.
    int frameCounter() const { return _frameCounter; }

    // Releases the compressor, the stream and the file (which is finished
    // with its index), then the bitmap. Safe to call at any time, also after
    // a failed open and twice. Throws Exception ("File write error : ...")
    // when the file could not be finished. `complete` as for MediaWriter:
    // false for a run that failed or was interrupted, whose file stands only
    // if it has a frame.
    void close(bool complete = true);

private:
    void prepareBitmap(int width, int height, const VideoColour& colour);

    struct BitmapDeleter
    {
        void operator()(unsigned char* p) const;
    };

    // Declared first so that it is released last, after the file.
    std::unique_ptr<unsigned char, BitmapDeleter> _bits;
    MediaWriter _media; // compressed stream, stream and file
    int _stride = 0;
    int _sizeImage = 0;
    int _frameCounter = 0;
};
