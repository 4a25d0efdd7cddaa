#pragma once
// The fields of the composite signal that a video gives, one picture per
// field in signal order. It opens the video through a FrameReader (decoding
// on the reader's thread, the picture placed as `fit` says) and decides for
// each field which frame it shows, as `timing` says:
// - frames: every frame once, in order;
// - time: field k is shown at k x 1001/60000 s after the first frame, and
//   shows the frame whose presentation time covers that moment, so the
//   signal lasts as long as the video (up to one field more);
// - fields: each frame twice, its two fields on successive fields of the
//   signal in the frame's field order; a field of the signal whose parity
//   the next frame field lacks shows the frame again (the signal starts
//   with a bottom field, so a top-field-first video begins with one repeat).
// Both cvencode and a video read by cvdecode take their fields from here,
// so the two give the same signal. Memory holds two frames at most.
#include "composite/frame_buffer.h"
#include "cvencode/frame_reader.h"
#include "cvencode/video_settings.h"
#include "foundation/bitmap_header.h"

#include <cstdint>
#include <memory>
#include <string>

class VideoFields
{
public:
    // A new frame buffer holds a full NTSC frame of 525 lines of 768 pixels.
    static FrameBuffer newFrameBuffer() { return frameBuffer(768, 525); }

    // Opens the video ("-": standard input); throws its failure to open.
    VideoFields(const std::string& path, const VideoSettings& settings);

    // Puts the picture of the next field into the frame buffer (growing it
    // when the frame is larger); false after the last field.
    bool next(FrameBuffer& buffer);

    // Fields the video gives, as far as its frame count and rate tell; -1
    // when they do not (a stream on standard input).
    int estimatedFields() const { return _estimatedFields; }
    // The number of the field next() gives next (0 for the first).
    std::int64_t fieldIndex() const { return _field; }
    // The first frame's presentation time in seconds of the stream, the
    // moment that field 0 shows: sound is cut to start there.
    double startSeconds() const;
    // Whether the video's frame rate is the field rate (60000/1001), so that
    // timing frames keeps its time.
    bool framesAreFields() const;

    // Whether field k, shown at k x 1001/60000 s, comes before the moment
    // `ticks` of a time base of numerator / denominator seconds per tick.
    static bool fieldBefore(std::int64_t k, std::int64_t ticks, int numerator, int denominator);

private:
    // The next frame of the reader, kept until it is shown; false at the end.
    bool fetch();
    void show(FrameBuffer& buffer);

    bool nextByFrames(FrameBuffer& buffer);
    bool nextByTime(FrameBuffer& buffer);
    bool nextByFields(FrameBuffer& buffer);

    VideoSettings _settings;
    FrameReader _reader;
    BitmapHeader _header;
    int _estimatedFields = -1;

    TimedPicture _pending; // fetched, not yet shown
    bool _havePending = false;
    bool _ended = false;
    MediaReader::FrameTiming _shown; // of the frame in the buffer
    bool _haveShown = false;
    std::int64_t _origin = 0; // the first frame's start, in ticks
    std::int64_t _field = 0;
    int _fetched = 0; // frames taken from the reader
    // timing fields: the frame fields of the frame in the buffer not yet shown (0..2)
    int _halvesLeft = 0;
};
