#include "cvencode/frame_reader.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"

#include <new>
#include <stdexcept>
#include <string_view>
#include <utility>

namespace {

// Frames decoded ahead of the encoder.
constexpr std::size_t framesAhead = 3;

} // namespace

FrameReader::FrameReader(const std::string& path)
{
    _thread = std::thread(&FrameReader::read, this, path);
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

const PlainPicture& FrameReader::next()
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
        throw std::logic_error("no frame left");
    }
    _current = std::move(_ready.front());
    _ready.pop_front();
    _handedOut = true;
    return _current;
}

void FrameReader::read(std::string path)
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
        file = std::make_unique<MediaReader>(String(std::string_view(path)));
        const std::lock_guard lock(_mutex);
        _frameCount = file->frameCount();
        _format.assign(file->format(), file->format() + MediaReader::headerSize);
        _opened = true;
    } catch (...) {
        fail(std::current_exception());
        return;
    }
    _changed.notify_all();

    for (int index = 0; index < _frameCount; ++index) {
        PlainPicture picture;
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
            const unsigned char* frame = file->frame(index);
            unpackBitmap(frame, static_cast<std::size_t>(file->frameSize()), picture);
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
