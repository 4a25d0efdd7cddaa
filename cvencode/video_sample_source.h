#pragma once
// A video as the sample reader's source: the composite signal that cvencode
// would write for it, made field by field a few fields ahead of the reader
// and never stored whole. The fields come from VideoFields and the composite
// encoder, as in cvencode, so decoding this source gives the frames that
// decoding cvencode's file would. They are made on a thread of their own,
// which opens the video and keeps everything it holds; the reader's thread
// takes plain sample buffers from it. A failure ends the signal after the
// samples of every field before it, and finish reports it. Its length is not known in
// advance; a guess from the video's frame count or duration serves the
// progress line.
#include "composite/sample_source.h"
#include "cvencode/video_settings.h"
#include "foundation/thread_failure.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class VideoFields;

// What the run asks of a video's fields before the first field: plain
// values, as VideoFields gives them.
class VideoFieldsStart
{
public:
    double startSeconds() const { return _startSeconds; }
    bool framesAreFields() const { return _framesAreFields; }
    int estimatedFields() const { return _estimatedFields; }

private:
    friend class VideoSampleSource;
    double _startSeconds = 0;
    bool _framesAreFields = false;
    int _estimatedFields = -1;
};

class VideoSampleSource : public SampleSource
{
public:
    // Opens the video ("-": standard input); throws its failure to open.
    VideoSampleSource(const std::string& path, const VideoSettings& settings);
    // Stops the encoding thread and waits for it.
    ~VideoSampleSource() override;
    VideoSampleSource(const VideoSampleSource&) = delete;
    VideoSampleSource& operator=(const VideoSampleSource&) = delete;

    std::int64_t length() override { return unknownLength; }
    void read(unsigned char* buffer, std::size_t count) override;
    std::size_t readSome(unsigned char* buffer, std::size_t count) override;
    bool atEnd() override;
    std::int64_t expectedLength() override;
    // Throws the video's failure when the signal ended at it.
    void finish() override;

    const VideoFieldsStart& fields() const { return _start; }

private:
    void encode(std::string path, VideoSettings settings);
    void encodeFields(VideoFields& fields);
    void fail(const std::exception_ptr& exception);
    // Takes the next field's samples from the encoding thread; false after the last.
    bool takeNext();
    [[noreturn]] void throwFailure() const;

    VideoFieldsStart _start;
    std::vector<unsigned char> _samples; // the current field's
    std::size_t _used = 0; // samples of the current field already given out
    bool _ended = false;
    bool _failedAtEnd = false; // the signal ended at a failure, not at the video's end

    std::mutex _mutex;
    std::condition_variable _changed;
    std::deque<std::vector<unsigned char>> _ready; // encoded fields, oldest first
    std::vector<std::vector<unsigned char>> _spare; // buffers given back, for reuse
    bool _opened = false;
    bool _done = false; // the thread makes no more fields
    bool _stop = false;
    ThreadFailure _failure;
    std::thread _thread;
};
