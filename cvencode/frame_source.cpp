#include "cvencode/frame_source.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"

#include <algorithm>
#include <climits>
#include <cstdint>

namespace {

// The number of rows of a bitmap header's height (negative for top-down rows).
int rowCount(std::int32_t height)
{
    const std::int64_t rows = height < 0 ? -std::int64_t(height) : height;
    return static_cast<int>(std::min<std::int64_t>(rows, INT32_MAX));
}

} // namespace

VideoStream openVideoStream(MediaReader& file)
{
    // The media layer opens only video streams, and has already refused a
    // file without one; what is left is to take the format and the length.
    VideoStream stream;
    stream.file = &file;
    stream.length = file.frameCount();
    stream.format = Array<unsigned char>(MediaReader::headerSize);
    std::copy(file.format(), file.format() + MediaReader::headerSize, stream.format.data());
    stream.header = BitmapHeader::read(stream.format.data());
    return stream;
}

FrameGetter::FrameGetter(const VideoStream& stream)
    : _file(stream.file), _header(stream.header), _requested(stream.header), _frameCount(stream.length)
{
    _requested.headerSize = BitmapHeader::size;
    _requested.bitCount = 24;
    _requested.compression = 0;
}

FrameGetter openFrameGetter(const VideoStream& stream) { return FrameGetter(stream); }

void FrameGetter::nextFrame(FrameBuffer& buffer)
{
    growFrameBuffer(buffer, _header.width, rowCount(_header.height));
    const unsigned char* bitmap = _file->frame(_nextIndex);
    copyBitmap(bitmap, static_cast<std::size_t>(_file->frameSize()), buffer);
    ++_nextIndex;
}

void takeFrame(const BitmapHeader& header, const PlainPicture& picture, FrameBuffer& buffer)
{
    growFrameBuffer(buffer, header.width, rowCount(header.height));
    copyPicture(picture, buffer);
}
