#pragma once
// The input video of cvencode decoded and converted on threads of its own,
// a few frames ahead of the encoder. One thread opens the file itself (the
// media reader and everything FFmpeg holds stay on it) and decodes the
// frames in order into plain copies of their planes; a few converter
// threads, each with a scaler of its own, convert those into plain red,
// green, blue rows, several frames at once, and the encoder's thread takes
// them in order and copies them into its frame buffer. A failure with a
// frame reaches the encoder when it asks for that frame, after every frame
// before it, with its message.
#include "composite/frame_buffer.h"
#include "foundation/platform/media_reader.h"
#include "foundation/thread_failure.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <map>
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
    // "-" reads standard input. `converters` threads (at least one) convert
    // the decoded frames; every count gives the same pictures.
    explicit FrameReader(const std::string& path, const MediaReader::Options& options = MediaReader::Options(),
                         int converters = 1);
    // Stops the threads and waits for them.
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
        ThreadFailure what;
        int frame = 0; // the frame it stopped; those before it are delivered
    };
    // A frame decoded, waiting for a converter.
    struct Decoded
    {
        int index = 0;
        DecodedPicture picture;
        MediaReader::FrameTiming timing;
    };

    void read(std::string path, MediaReader::Options options);
    void convert(PictureConverter::Layout layout);
    // Stops the threads and waits for them.
    void stop();
    // Records the failure of frame `frame`, unless an earlier frame failed.
    void fail(const std::exception_ptr& exception, int frame);
    // Waits for the next frame in order: false after the last.
    bool waitForNext(std::unique_lock<std::mutex>& lock);
    [[noreturn]] void throwFailure() const;

    int _frameCount = 0;
    int _timeBase[2] = {1, 1};
    double _duration = -1;
    double _frameRate = 0;
    std::vector<unsigned char> _format;
    PictureConverter::Layout _layout;
    int _converterCount = 1;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<Decoded> _decoded; // oldest first
    std::vector<DecodedPicture> _spareDecoded; // converted, for reuse
    std::map<int, TimedPicture> _converted; // by frame index
    std::vector<TimedPicture> _spare; // handed out and returned, for reuse
    TimedPicture _current;
    bool _handedOut = false;
    int _read = 0; // frames decoded
    int _taken = 0; // frames handed out
    bool _opened = false;
    bool _readingDone = false; // the reading thread decodes no more frames
    bool _stop = false;
    Failure _failure;
    std::thread _thread;
    std::vector<std::thread> _converters;
};
