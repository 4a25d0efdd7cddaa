#include "cvencode/video_fields.h"

#include "cvencode/frame_source.h"

#include "composite/composite_signal.h"
#include "foundation/platform/processors.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// The signal's field rate: 60000/1001 fields per second.
constexpr std::int64_t fieldRateNumerator = 60000;
constexpr std::int64_t fieldRateDenominator = 1001;

MediaReader::Options readerOptions(const VideoSettings& settings)
{
    MediaReader::Options options;
    switch (settings.fit) {
    case PictureFit::none:
        options.placement = MediaReader::Placement::asStored;
        break;
    case PictureFit::fit:
        options.placement = MediaReader::Placement::fit;
        break;
    case PictureFit::fill:
        options.placement = MediaReader::Placement::fill;
        break;
    }
    options.separateFields = settings.timing == FieldTiming::fields;
    // Only the count of frames shown one per field is needed in advance.
    options.countFrames = settings.timing == FieldTiming::frames;
    // A large picture of a compressed video takes longer to decode on one
    // thread than its fields take to decode in cvdecode's workers.
    options.threadedDecoding = true;
    return options;
}

// Scaling a frame into the picture takes longer than the composite
// decoder's workers take for a field each, so several threads convert
// frames at once: one for every four processors, up to four.
int converterThreads() { return std::clamp(availableProcessors() / 4, 1, 4); }

} // namespace

VideoFields::VideoFields(const std::string& path, const VideoSettings& settings)
    : _settings(settings), _reader(path, readerOptions(settings), converterThreads()),
      _header(BitmapHeader::read(_reader.format().data()))
{
    const int frames = _reader.frameCount();
    if (frames >= 0) {
        switch (settings.timing) {
        case FieldTiming::frames:
            _estimatedFields = frames;
            break;
        case FieldTiming::fields:
            _estimatedFields = 2 * frames;
            break;
        case FieldTiming::time:
            break;
        }
    }
    // The first frame's time is the signal's start, which the sound needs
    // before the first field is made.
    if (fetch())
        _origin = _pending.timing.start;
    if (settings.timing == FieldTiming::time && _reader.durationSeconds() > 0)
        _estimatedFields = static_cast<int>(
            std::min(std::ceil(_reader.durationSeconds() * fieldRateNumerator / fieldRateDenominator), 2e9));
}

bool VideoFields::fieldBefore(std::int64_t k, std::int64_t ticks, int numerator, int denominator)
{
    // k x 1001/60000 < ticks x numerator / denominator, in whole numbers.
    const __int128 field = static_cast<__int128>(k) * fieldRateDenominator * denominator;
    const __int128 moment = static_cast<__int128>(ticks) * numerator * fieldRateNumerator;
    return field < moment;
}

double VideoFields::startSeconds() const
{
    return static_cast<double>(_origin) * _reader.timeBaseNumerator() / _reader.timeBaseDenominator();
}

bool VideoFields::framesAreFields() const
{
    // 59.94 frames a second, as containers that count in milliseconds round it.
    return std::abs(_reader.frameRate() - 60000.0 / 1001.0) < 0.01;
}

bool VideoFields::fetch()
{
    if (_havePending)
        return true;
    // A known count is all the reader gives; without one it tells the end.
    const int count = _reader.frameCount();
    if (_ended || (count >= 0 && _fetched >= count)) {
        _ended = true;
        return false;
    }
    if (!_reader.take(_pending)) {
        _ended = true;
        return false;
    }
    _havePending = true;
    ++_fetched;
    return true;
}

void VideoFields::show(FrameBuffer& buffer)
{
    takeFrame(_header, _pending.picture, buffer);
    _shown = _pending.timing;
    _haveShown = true;
    _havePending = false;
}

bool VideoFields::next(FrameBuffer& buffer)
{
    bool more = false;
    switch (_settings.timing) {
    case FieldTiming::frames:
        more = nextByFrames(buffer);
        break;
    case FieldTiming::time:
        more = nextByTime(buffer);
        break;
    case FieldTiming::fields:
        more = nextByFields(buffer);
        break;
    }
    if (more)
        ++_field;
    return more;
}

bool VideoFields::nextByFrames(FrameBuffer& buffer)
{
    if (!fetch())
        return false;
    show(buffer);
    return true;
}

bool VideoFields::nextByTime(FrameBuffer& buffer)
{
    const int numerator = _reader.timeBaseNumerator();
    const int denominator = _reader.timeBaseDenominator();
    if (!_haveShown) {
        if (!fetch())
            return false;
        show(buffer);
    }
    // The latest frame that has started by this field's moment.
    while (fetch() && !fieldBefore(_field, _pending.timing.start - _origin, numerator, denominator))
        show(buffer);
    if (_havePending)
        return true;
    // After the last frame, fields run until it ends.
    return fieldBefore(_field, _shown.start + _shown.duration - _origin, numerator, denominator);
}

bool VideoFields::nextByFields(FrameBuffer& buffer)
{
    // Field 0 of the signal carries a frame's bottom field (its odd rows),
    // field 1 its top field, and so on alternately.
    const bool topWanted = _field % 2 == 1;
    if (_halvesLeft == 0) {
        if (!fetch())
            return false;
        show(buffer);
        _halvesLeft = 2;
    }
    const bool nextHalfIsTop = (_halvesLeft == 2) == _shown.topFieldFirst;
    // A frame field of the other parity waits for the next field of the
    // signal; meanwhile the frame shows its field of this parity early.
    if (nextHalfIsTop == topWanted)
        --_halvesLeft;
    return true;
}
