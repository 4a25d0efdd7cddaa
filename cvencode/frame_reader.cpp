/*
 * Hands a video's frames to the caller in order while other threads decode and convert them. The
 * reading thread queues decoded frames, converters pop them and store the pictures by frame index,
 * and nextTimed() or take() waits for the index that is due. One mutex guards the queues, counters
 * and flags, and one condition variable announces changes to all the waiting threads. Pixel
 * buffers travel back through two spare lists to be filled again. A failure is kept with its frame
 * number and thrown once the caller reaches that frame.
 */
#include "cvencode/frame_reader.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"

#include <algorithm>
#include <memory>
#include <string_view>
#include <utility>

namespace {

// Frames decoded ahead of the encoder: enough that a moment without a
// processor for the reading thread or the converters, on a machine whose
// every processor is busy with the composite decoder's workers, does not
// hold the encoder up.
constexpr int framesAhead = 16;

} // namespace

FrameReader::FrameReader(const std::string& path, const MediaReader::Options& options, int converters)
    : _converterCount(std::max(1, converters))
{
    _thread = std::thread(&FrameReader::read, this, path, options);
    std::unique_lock lock(_mutex);
    // _readingDone without _opened means that opening failed. Once _opened is set, the stream's
    // properties no longer change, so the accessors read them without the lock.
    _changed.wait(lock, [&] { return _opened || _readingDone; });
    if (!_opened) {
        lock.unlock();
        _thread.join();
        throwFailure();
    }
    lock.unlock();
    // The layout is plain data; each converter makes its scaler from it.
    try {
        for (int i = 0; i < _converterCount; ++i)
            _converters.emplace_back(&FrameReader::convert, this, _layout);
    } catch (...) {
        // The destructor does not run when a constructor throws, and a std::thread destroyed while
        // joinable ends the program, so the threads already started are joined here.
        stop();
        throw;
    }
}

FrameReader::~FrameReader() { stop(); }

void FrameReader::stop()
{
    {
        // Set under the lock so that a thread about to wait cannot miss it. The threads look at
        // the flag between frames, so the joins below last until a decode or conversion under way
        // is over.
        const std::lock_guard lock(_mutex);
        _stop = true;
    }
    _changed.notify_all();
    if (_thread.joinable())
        _thread.join();
    for (std::thread& converter : _converters)
        if (converter.joinable())
            converter.join();
}

void FrameReader::throwFailure() const { _failure.what.rethrow(); }

void FrameReader::fail(const std::exception_ptr& exception, int frame)
{
    Failure failure;
    failure.what = ThreadFailure::of(exception);
    failure.frame = frame;
    {
        const std::lock_guard lock(_mutex);
        // The lowest frame number wins, since converters can fail out of order: a failure at frame
        // 5 replaces one at frame 7, and frames 0 to 4 are still delivered.
        if (!_failure.what.failed() || frame < _failure.frame)
            _failure = std::move(failure);
    }
    _changed.notify_all();
}

bool FrameReader::waitForNext(std::unique_lock<std::mutex>& lock)
{
    // Not just equal: a converter that cannot be set up fails as frame 0, perhaps after later
    // frames were taken.
    const auto failedHere = [&] { return _failure.what.failed() && _failure.frame <= _taken; };
    _changed.wait(lock,
                  [&] { return _converted.count(_taken) != 0 || failedHere() || (_readingDone && _taken >= _read); });
    if (_converted.count(_taken) != 0)
        return true;
    if (failedHere())
        throwFailure();
    // With a known count the caller has to stop by itself, as asking past the last frame throws.
    if (_frameCount < 0)
        return false;
    throw std::logic_error("no frame left");
}

const TimedPicture* FrameReader::nextTimed()
{
    std::unique_lock lock(_mutex);
    // The picture handed out last is recycled at this point, which keeps the caller's pointer
    // valid until now. Clearing the flag before the wait prevents recycling it twice if the wait
    // throws.
    if (_handedOut)
        _spare.push_back(std::move(_current));
    _handedOut = false;
    if (!waitForNext(lock))
        return nullptr;
    const auto found = _converted.find(_taken);
    _current = std::move(found->second);
    _converted.erase(found);
    ++_taken;
    _handedOut = true;
    lock.unlock();
    _changed.notify_all();
    return &_current;
}

bool FrameReader::take(TimedPicture& frame)
{
    std::unique_lock lock(_mutex);
    if (!waitForNext(lock))
        return false;
    const auto found = _converted.find(_taken);
    // The swap leaves the caller's old picture in the map entry, from where it goes to the spare
    // list.
    std::swap(frame, found->second);
    _spare.push_back(std::move(found->second));
    _converted.erase(found);
    ++_taken;
    lock.unlock();
    _changed.notify_all();
    return true;
}

void FrameReader::read(std::string path, MediaReader::Options options)
{
    const auto finish = [&] {
        {
            const std::lock_guard lock(_mutex);
            _readingDone = true;
        }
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
        _layout = file->layout();
        _opened = true;
    } catch (...) {
        fail(std::current_exception(), 0);
        finish();
        return;
    }
    _changed.notify_all();

    // A known count is met exactly (a file that ends early fails at the
    // frame it lacks); without one the stream's end is the end.
    for (int index = 0; _frameCount < 0 || index < _frameCount; ++index) {
        Decoded decoded;
        decoded.index = index;
        {
            std::unique_lock lock(_mutex);
            // Bounds how far decoding runs ahead: with 4 converters the limit is 20, so before any
            // frame is taken frames 0 to 19 are decoded and frame 20 waits.
            _changed.wait(lock, [&] {
                return _stop || _failure.what.failed() || index - _taken < framesAhead + _converterCount;
            });
            if (_stop || _failure.what.failed())
                break;
            if (!_spareDecoded.empty()) {
                decoded.picture = std::move(_spareDecoded.back());
                _spareDecoded.pop_back();
            }
        }
        try {
            if (!file->nextDecoded(decoded.picture))
                break;
            decoded.timing = file->timing();
        } catch (...) {
            fail(std::current_exception(), index);
            break;
        }
        {
            const std::lock_guard lock(_mutex);
            _decoded.push_back(std::move(decoded));
            ++_read;
        }
        _changed.notify_all();
    }
    finish();
}

void FrameReader::convert(PictureConverter::Layout layout)
{
    std::unique_ptr<PictureConverter> converter;
    std::vector<unsigned char> rows;
    // Rounds the row length up to a multiple of 64 bytes: 720 pixels take 2160 bytes and get 2176,
    // while 768 pixels take 2304 and keep that.
    const std::ptrdiff_t stride = (3 * std::ptrdiff_t{layout.width} + 63) & ~std::ptrdiff_t{63};
    try {
        converter = std::make_unique<PictureConverter>(layout);
        // Black where a placed picture leaves the area uncovered.
        rows.assign(static_cast<std::size_t>(stride) * static_cast<std::size_t>(layout.height), 0);
    } catch (...) {
        fail(std::current_exception(), 0);
        return;
    }
    for (;;) {
        Decoded decoded;
        TimedPicture picture;
        {
            std::unique_lock lock(_mutex);
            _changed.wait(lock, [&] { return _stop || !_decoded.empty() || _readingDone; });
            // When reading has ended, the queue is still emptied before the thread leaves; a stop
            // drops what is left in it.
            if (_stop || _decoded.empty())
                return;
            decoded = std::move(_decoded.front());
            _decoded.pop_front();
            if (!_spare.empty()) {
                picture = std::move(_spare.back());
                _spare.pop_back();
            }
        }
        bool converted = false;
        try {
            converter->convert(decoded.picture, decoded.index, rows.data(), stride);
            unpackRows(rows.data(), stride, layout.width, layout.height, picture.picture);
            picture.timing = decoded.timing;
            converted = true;
        } catch (...) {
            fail(std::current_exception(), decoded.index);
        }
        {
            const std::lock_guard lock(_mutex);
            if (converted)
                _converted.emplace(decoded.index, std::move(picture));
            _spareDecoded.push_back(std::move(decoded.picture));
        }
        _changed.notify_all();
    }
}
