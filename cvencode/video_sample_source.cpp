#include "cvencode/video_sample_source.h"

#include "composite/composite_signal.h"
#include "foundation/exception.h"

#include <algorithm>
#include <cstring>

VideoSampleSource::VideoSampleSource(const std::string& path, const VideoSettings& settings)
    : _fields(path, settings), _frame(VideoFields::newFrameBuffer()), _samples(composite::samplesPerField),
      _used(_samples.size())
{}

bool VideoSampleSource::encodeNext()
{
    if (_ended || !_fields.next(_frame)) {
        _ended = true;
        return false;
    }
    // The field counter of the colour sequence, as cvencode counts it.
    const int h = static_cast<int>((_fields.fieldIndex() - 1) % composite::fieldsPerColourCycle);
    _encoder.encodeField(_frame, h, _samples.data());
    _used = 0;
    return true;
}

bool VideoSampleSource::atEnd() { return _used == _samples.size() && !encodeNext(); }

std::size_t VideoSampleSource::readSome(unsigned char* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count && !atEnd()) {
        const std::size_t n = std::min(count - done, _samples.size() - _used);
        std::memcpy(buffer + done, _samples.data() + _used, n);
        _used += n;
        done += n;
    }
    return done;
}

void VideoSampleSource::read(unsigned char* buffer, std::size_t count)
{
    if (readSome(buffer, count) < count)
        throw Exception("The video ended before the signal did.");
}

std::int64_t VideoSampleSource::expectedLength()
{
    const int fields = _fields.estimatedFields();
    return fields < 0 ? unknownLength : std::int64_t{fields} * composite::samplesPerField;
}
