#pragma once
// The input video of cvencode decoded on a thread of its own, a few frames
// ahead of the encoder. The thread opens the file itself (the media reader
// and everything FFmpeg holds stay on it), decodes each frame and unpacks
// it into plain red, green, blue rows, which the encoder's thread copies
// into its frame buffer. A failure with a frame reaches the encoder when it
// asks for that frame, after every frame before it, with its message.
#include "composite/frame_buffer.h"
#include "foundation/platform/media_reader.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A decoded frame with the time it is shown, in ticks of the stream's time base.
struct TimedPicture
{
    PlainPicture picture;
    MediaReader::FrameTiming timing;
};

class FrameReader
{
public:
    // Opens the file on the reading thread; throws its failure to open.
    // "-" reads standard input.
    explicit FrameReader(const std::string& path, const MediaReader::Options& options = MediaReader::Options());
    // Stops the reading thread and waits for it.
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    // -1 where the file keeps no count (standard input): then next() runs
    // until the stream ends.
    int frameCount() const { return _frameCount; }
    int timeBaseNumerator() const { return _timeBase[0]; }
    int timeBaseDenominator() const { return _timeBase[1]; }
    double durationSeconds() const { return _duration; }
    double frameRate() const { return _frameRate; }
    // The stream format as the media reader gives it: its bitmap header.
    const std::vector<unsigned char>& format() const { return _format; }

    // The next frame in order, valid until the next call; throws the failure
    // of decoding or unpacking it.
    const PlainPicture& next() { return nextTimed()->picture; }
    // The same with its timing, or null after the last frame.
    const TimedPicture* nextTimed();
    // The next frame with its timing put into `frame`, whose old pixels the
    // reader reuses; false after the last frame.
    bool take(TimedPicture& frame);

private:
    struct Failure
    {
        bool failed = false;
        bool outOfMemory = false;
        std::string message;
    };

    void read(std::string path, MediaReader::Options options);
    [[noreturn]] void throwFailure() const;

    int _frameCount = 0;
    int _timeBase[2] = {1, 1};
    double _duration = -1;
    double _frameRate = 0;
    std::vector<unsigned char> _format;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<TimedPicture> _ready; // decoded, oldest first
    std::vector<TimedPicture> _spare; // handed out and returned, for reuse
    TimedPicture _current;
    bool _handedOut = false;
    bool _opened = false;
    bool _done = false; // the thread delivers no more frames
    bool _stop = false;
    Failure _failure;
    std::thread _thread;
};
