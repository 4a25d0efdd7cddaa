#include "encoder/frame_source.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"

#include <algorithm>
#include <cstdint>
#include <climits>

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
  : file_(stream.file), header_(stream.header), requested_(stream.header), frameCount_(stream.length)
{
    requested_.headerSize = BitmapHeader::size;
    requested_.bitCount = 24;
    requested_.compression = 0;
}

FrameGetter openFrameGetter(const VideoStream& stream) { return FrameGetter(stream); }

void FrameGetter::nextFrame(FrameBuffer& buffer)
{
    growFrameBuffer(buffer, header_.width, rowCount(header_.height));
    const unsigned char* bitmap = file_->frame(nextIndex_);
    copyBitmap(bitmap, static_cast<std::size_t>(file_->frameSize()), buffer);
    ++nextIndex_;
}
