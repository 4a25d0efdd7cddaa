#include "cvencode/frame_reader.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"

#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// Frames decoded ahead of the encoder: enough that a moment without a
// processor for the reading thread does not hold the encoder up.
constexpr std::size_t framesAhead = 8;

} // namespace

FrameReader::FrameReader(const std::string& path, const MediaReader::Options& options)
{
    _thread = std::thread(&FrameReader::read, this, path, options);
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return _opened || _done; });
    if (!_opened) {
        lock.unlock();
        _thread.join();
        throwFailure();
    }
}

FrameReader::~FrameReader()
{
    {
        const std::lock_guard lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
}

void FrameReader::throwFailure() const
{
    if (_failure.outOfMemory)
        throw std::bad_alloc();
    throw Exception(String(std::string_view(_failure.message)));
}

const TimedPicture* FrameReader::nextTimed()
{
    std::unique_lock lock(_mutex);
    if (_handedOut)
        _spare.push_back(std::move(_current));
    _handedOut = false;
    _changed.notify_all();
    _changed.wait(lock, [&] { return !_ready.empty() || _done; });
    if (_ready.empty()) {
        if (_failure.failed)
            throwFailure();
        if (_frameCount < 0)
            return nullptr;
        throw std::logic_error("no frame left");
    }
    _current = std::move(_ready.front());
    _ready.pop_front();
    _handedOut = true;
    return &_current;
}

bool FrameReader::take(TimedPicture& frame)
{
    std::unique_lock lock(_mutex);
    _changed.wait(lock, [&] { return !_ready.empty() || _done; });
    if (_ready.empty()) {
        if (_failure.failed)
            throwFailure();
        if (_frameCount < 0)
            return false;
        throw std::logic_error("no frame left");
    }
    std::swap(frame, _ready.front());
    _spare.push_back(std::move(_ready.front()));
    _ready.pop_front();
    _changed.notify_all();
    return true;
}

void FrameReader::read(std::string path, MediaReader::Options options)
{
    const auto fail = [&](const std::exception_ptr& exception) {
        Failure failure;
        failure.failed = true;
        try {
            std::rethrow_exception(exception);
        } catch (const Exception& e) {
            failure.message = e.message().toStdString();
        } catch (const std::bad_alloc&) {
            failure.outOfMemory = true;
        } catch (const std::exception& e) {
            failure.message = e.what();
        }
        const std::lock_guard lock(_mutex);
        _failure = std::move(failure);
        _done = true;
        _changed.notify_all();
    };

    std::unique_ptr<MediaReader> file;
    try {
        file = std::make_unique<MediaReader>(String(std::string_view(path)), options);
        const std::lock_guard lock(_mutex);
        _frameCount = file->frameCount();
        _timeBase[0] = file->timeBaseNumerator();
        _timeBase[1] = file->timeBaseDenominator();
        _duration = file->durationSeconds();
        _frameRate = file->frameRate();
        _format.assign(file->format(), file->format() + MediaReader::headerSize);
        _opened = true;
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    _changed.notify_all();

    // A known count is met exactly (a file that ends early fails at the
    // frame it lacks); without one the stream's end is the end.
    for (int index = 0; _frameCount < 0 || index < _frameCount; ++index) {
        TimedPicture picture;
        {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [&] { return _stop || _ready.size() < framesAhead; });
            if (_stop)
                return;
            if (!_spare.empty()) {
                picture = std::move(_spare.back());
                _spare.pop_back();
            }
        }
        try {
            const unsigned char* frame = _frameCount < 0 ? file->next() : file->frame(index);
            if (!frame)
                break;
            unpackBitmap(frame, static_cast<std::size_t>(file->frameSize()), picture.picture);
            picture.timing = file->timing();
        } catch (...) {
            fail(std::current_exception());
            return;
        }
        {
            const std::lock_guard lock(_mutex);
            _ready.push_back(std::move(picture));
        }
        _changed.notify_all();
    }
    const std::lock_guard lock(_mutex);
    _done = true;
    _changed.notify_all();
}
