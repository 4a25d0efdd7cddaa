/*
 * Turns a video into composite samples on a thread of its own and hands them to a reader one field
 * buffer at a time. The encoding thread appends finished buffers to _ready; takeNext moves the
 * oldest into _samples, from which readSome copies, and returns the used one through _spare.
 * _mutex guards both queues, the flags and the failure, and _changed carries the wake-ups in both
 * directions. _samples and _used belong to the reader's side and are never touched by the encoding
 * thread.
 */
#include "cvencode/video_sample_source.h"

#include "composite/composite_encoder.h"
#include "composite/composite_signal.h"
#include "composite/frame_buffer.h"
#include "cvencode/video_fields.h"
#include "foundation/exception.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// Fields encoded ahead of the reader: the reader's thread finds the fields
// of every sample, which every worker waits for, so it is never to wait
// for the video's next picture while the encoding thread waits for a
// processor.
constexpr std::size_t fieldsAhead = 8;

} // namespace

VideoSampleSource::VideoSampleSource(const std::string& path, const VideoSettings& settings)
{
    _thread = std::thread(&VideoSampleSource::encode, this, path, settings);
    std::unique_lock lock(_mutex);
    // _start is filled under the mutex before _opened is set, so after this wait it can be read
    // without a lock.
    _changed.wait(lock, [&] { return _opened || _done; });
    if (!_opened) {
        lock.unlock();
        // No destructor runs when a constructor throws, and destroying a joinable std::thread
        // would terminate the program.
        _thread.join();
        throwFailure();
    }
}

VideoSampleSource::~VideoSampleSource()
{
    {
        const std::lock_guard lock(_mutex);
        _stop = true;
    }
    // Wakes an encoder waiting on a full queue. _stop is checked once per field, so the join may
    // wait for a field in progress.
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void VideoSampleSource::throwFailure() const { _failure.rethrow(); }

void VideoSampleSource::fail(const std::exception_ptr& exception)
{
    ThreadFailure failure = ThreadFailure::of(exception);
    {
        const std::lock_guard lock(_mutex);
        _failure = std::move(failure);
        _done = true;
    }
    _changed.notify_all();
}

void VideoSampleSource::encode(std::string path, VideoSettings settings)
{
    try {
        VideoFields fields(path, settings);
        {
            const std::lock_guard lock(_mutex);
            _start._startSeconds = fields.startSeconds();
            _start._framesAreFields = fields.framesAreFields();
            _start._estimatedFields = fields.estimatedFields();
            _opened = true;
        }
        _changed.notify_all();
        encodeFields(fields);
    } catch (...) {
        // Before _opened is set this makes the constructor throw; afterwards the queued fields
        // stay readable.
        fail(std::current_exception());
        return;
    }
    {
        const std::lock_guard lock(_mutex);
        _done = true;
    }
    _changed.notify_all();
}

void VideoSampleSource::encodeFields(VideoFields& fields)
{
    FrameBuffer frame = VideoFields::newFrameBuffer();
    const CompositeEncoder encoder;
    for (;;) {
        std::vector<unsigned char> samples;
        {
            std::unique_lock lock(_mutex);
            // With 8 fields queued the thread sleeps; at 7 it makes one more. Only this thread
            // adds to _ready, so the room found here still exists at the push.
            _changed.wait(lock, [&] { return _stop || _ready.size() < fieldsAhead; });
            if (_stop)
                return;
            if (!_spare.empty()) {
                samples = std::move(_spare.back());
                _spare.pop_back();
            }
        }
        if (!fields.next(frame))
            return;
        // The field counter of the colour sequence, as cvencode counts it.
        const int h = static_cast<int>((fields.fieldIndex() - 1) % composite::fieldsPerColourCycle);
        samples.resize(composite::samplesPerField);
        encoder.encodeField(frame, h, samples.data());
        {
            const std::lock_guard lock(_mutex);
            _ready.push_back(std::move(samples));
        }
        _changed.notify_all();
    }
}

bool VideoSampleSource::takeNext()
{
    if (_ended)
        return false;
    std::unique_lock lock(_mutex);
    if (!_samples.empty())
        _spare.push_back(std::move(_samples));
    _samples.clear();
    // Queued fields count before _done: with three left when the thread finishes, three more calls
    // succeed.
    _changed.wait(lock, [&] { return !_ready.empty() || _done; });
    if (_ready.empty()) {
        // A failure ends the signal like the end of the video, so that the
        // reader still completes the field before it; finish then reports it.
        _ended = true;
        _failedAtEnd = _failure.failed();
        return false;
    }
    _samples = std::move(_ready.front());
    _ready.pop_front();
    lock.unlock();
    _changed.notify_all();
    _used = 0;
    return true;
}

bool VideoSampleSource::atEnd() { return _used == _samples.size() && !takeNext(); }

std::size_t VideoSampleSource::readSome(unsigned char* buffer, std::size_t count)
{
    std::size_t done = 0;
    // A request may span fields: with 100 samples left and 250 wanted, 100 are copied, atEnd
    // fetches the next field, and 150 follow.
    while (done < count && !atEnd()) {
        const std::size_t n = std::min(count - done, _samples.size() - _used);
        std::memcpy(buffer + done, _samples.data() + _used, n);
        _used += n;
        done += n;
    }
    return done;
}

void VideoSampleSource::finish()
{
    if (_failedAtEnd)
        throwFailure();
}

void VideoSampleSource::read(unsigned char* buffer, std::size_t count)
{
    if (readSome(buffer, count) < count)
        throw Exception("The video ended before the signal did.");
}

std::int64_t VideoSampleSource::expectedLength()
{
    const int fields = _start.estimatedFields();
    // Widened before multiplying, so the product is formed in 64 bits. A negative estimate means
    // none is known.
    return fields < 0 ? unknownLength : std::int64_t{fields} * composite::samplesPerField;
}
