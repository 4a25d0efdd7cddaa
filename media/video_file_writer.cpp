#include "media/video_file_writer.h"

#include "foundation/exception.h"
#include "foundation/platform/system_error.h"

#include <cerrno>
#include <climits>
#include <cstring>
#include <new>

namespace {

// The bitmap is aligned for vector loads and stores of whole cache lines.
constexpr std::align_val_t bitmapAlignment{64};
// FFmpeg's scaler, converting the bitmap for an encoder, reads a little
// beyond the end of a row, and the top row is the last in memory.
constexpr std::size_t bitmapSlack = 64;

} // namespace

String videoFileErrorMessage(std::uint32_t code)
{
    switch (code) {
    case 0x80044065:
        return "Unsupported";
    case 0x80044066:
        return "Bad format";
    case 0x80044067:
        return "Out of memory";
    case 0x80044068:
        return "Internal error";
    case 0x80044069:
        return "Bad flags";
    case 0x8004406A:
        return "Bad parameters";
    case 0x8004406B:
        return "Bad size";
    case 0x8004406C:
        return "Bad AVIFile handle";
    case 0x8004406D:
        return "File read error";
    case 0x8004406E:
        return "File write error";
    case 0x8004406F:
        return "File open error";
    case 0x80044070:
        return "Compressor error";
    case 0x80044071:
        return "Compressor not available";
    case 0x80044072:
        return "File marked read-only";
    case 0x80044073:
        return "No data";
    case 0x80044074:
        return "Buffer too small";
    case 0x80044075:
        return "Can't compress";
    case 0x800440C6:
        return "Aborted by user";
    }
    return String("Error code: ") + hex(code, 8, true);
}

void VideoFileWriter::BitmapDeleter::operator()(unsigned char* p) const { ::operator delete[](p, bitmapAlignment); }

VideoFileWriter::VideoFileWriter() = default;

// The members release the compressor, stream and file first, then the bitmap.
VideoFileWriter::~VideoFileWriter() = default;

int VideoFileWriter::strideFor(int width, const VideoColour& colour) { return ((colour.hdr ? 6 : 3) * width + 3) & ~3; }

void VideoFileWriter::prepareBitmap(int width, int height, const VideoColour& colour)
{
    // The bitmap: 3 bytes a pixel (6 in HDR), rows padded to 4 bytes, all
    // addressable with an int.
    const int bytes = colour.hdr ? 6 : 3;
    if (width <= 0 || height <= 0 || width > (INT_MAX - 3) / bytes || INT_MAX / strideFor(width, colour) < height)
        throw systemError(String(), EINVAL);
    _stride = strideFor(width, colour);
    _sizeImage = _stride * height;
    const std::size_t all = static_cast<std::size_t>(_sizeImage) + bitmapSlack;
    _bits.reset(static_cast<unsigned char*>(::operator new[](all, bitmapAlignment)));
    std::memset(_bits.get(), 0, all);
    _frameCounter = 0;
}

void VideoFileWriter::open(const FileSystemObject& path, int width, int height, int rateNumerator, int rateDenominator,
                           const String& compressor, const VideoColour& colour)
{
    // Without a path object there is no file to create (its text would be
    // "(unknown path)", a name no one asked for). A path object's text is
    // never "-": it names a file, also one called "-".
    if (!path.valid()) {
        prepareBitmap(width, height, colour);
        throw Exception("File open error : no path was given");
    }
    open(path.path(), width, height, rateNumerator, rateDenominator, compressor, colour);
}

void VideoFileWriter::open(const String& output, int width, int height, int rateNumerator, int rateDenominator,
                           const String& compressor, const VideoColour& colour)
{
    prepareBitmap(width, height, colour);
    if (output.empty())
        throw Exception("File open error : no path was given");
    _media.open(output, width, height, rateNumerator, rateDenominator, compressor, colour);
}

void VideoFileWriter::writeFrame() { writeFrame(_bits.get()); }

void VideoFileWriter::writeFrame(const unsigned char* bits)
{
    _media.writeFrame(bits, _stride);
    ++_frameCounter;
}

void VideoFileWriter::writePacket(const EncodedPacket& packet)
{
    _media.writePacket(packet);
    ++_frameCounter;
}

// The bitmap goes also when the file cannot be finished.
void VideoFileWriter::close(bool complete)
{
    const std::unique_ptr<unsigned char, BitmapDeleter> bits = std::move(_bits);
    _media.close(complete);
}
