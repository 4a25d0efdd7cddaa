#pragma once
// The frame source of cvencode: the first video stream of an open video file
// and a frame getter that delivers its frames in order into the frame buffer
// (red, green, blue bytes, rows from the top). The driver opens the file,
// then the stream and the getter, and calls nextFrame until the getter's next
// index reaches the stream's frame count; it releases them in reverse order.
// The media layer decodes every frame to a packed device-independent bitmap
// (40-byte header, rows padded to 4 bytes), which copyBitmap turns into
// frame-buffer pixels.
#include "composite/frame_buffer.h"
#include "foundation/array.h"
#include "foundation/bitmap_header.h"

class MediaReader;

// The first video stream of a file: its length in frames and its format as
// read, with the bitmap header at its start.
struct VideoStream
{
    MediaReader* file = nullptr;
    int length = 0;
    Array<unsigned char> format;
    BitmapHeader header;
};

// Fills the video stream record from an open file.
VideoStream openVideoStream(MediaReader& file);

// Delivers the frames of one video stream, one after another.
class FrameGetter
{
public:
    explicit FrameGetter(const VideoStream& stream);

    int frameCount() const { return _frameCount; }
    int nextIndex() const { return _nextIndex; }
    // The frame format asked of the decoder: the stream's size at 24 bits.
    const BitmapHeader& requested() const { return _requested; }

    // Decodes the frame at the next index into the frame buffer, replacing
    // the buffer by a larger one first when the frame does not fit, and
    // advances the index.
    void nextFrame(FrameBuffer& buffer);

private:
    MediaReader* _file;
    BitmapHeader _header; // the stream's own header
    BitmapHeader _requested;
    int _frameCount;
    int _nextIndex = 0;
};

FrameGetter openFrameGetter(const VideoStream& stream);

// Puts one frame of a stream with this header, decoded and unpacked, into
// the frame buffer, as the getter does with a frame it decodes.
void takeFrame(const BitmapHeader& header, const PlainPicture& picture, FrameBuffer& buffer);
