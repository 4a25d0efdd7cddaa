#pragma once
// The input video of cvencode decoded on a thread of its own, a few frames
// ahead of the encoder. The thread opens the file itself (the media reader
// and everything FFmpeg holds stay on it), decodes each frame and unpacks
// it into plain red, green, blue rows, which the encoder's thread copies
// into its frame buffer. A failure with a frame reaches the encoder when it
// asks for that frame, after every frame before it, with its message.
#include "composite/frame_buffer.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FrameReader
{
public:
    // Opens the file on the reading thread; throws its failure to open.
    explicit FrameReader(const std::string& path);
    // Stops the reading thread and waits for it.
    ~FrameReader();
    FrameReader(const FrameReader&) = delete;
    FrameReader& operator=(const FrameReader&) = delete;

    int frameCount() const { return _frameCount; }
    // The stream format as the media reader gives it: its bitmap header.
    const std::vector<unsigned char>& format() const { return _format; }

    // The next frame in order, valid until the next call; throws the failure
    // of decoding or unpacking it.
    const PlainPicture& next();

private:
    struct Failure
    {
        bool failed = false;
        bool outOfMemory = false;
        std::string message;
    };

    void read(std::string path);
    [[noreturn]] void throwFailure() const;

    int _frameCount = 0;
    std::vector<unsigned char> _format;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<PlainPicture> _ready; // decoded, oldest first
    std::vector<PlainPicture> _spare; // handed out and returned, for reuse
    PlainPicture _current;
    bool _handedOut = false;
    bool _opened = false;
    bool _done = false; // the thread delivers no more frames
    bool _stop = false;
    Failure _failure;
    std::thread _thread;
};
