/*
 * Gives out a stream's samples from a buffer of one field, which is refilled only when it is used
 * up and more is wanted. A field that comes in short ends the stream and none of it is given out;
 * its size is kept for finish() to report after the reading.
 */
#include "composite/pipe_sample_source.h"

#include "composite/composite_signal.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"

#include <algorithm>
#include <cstring>

// _used starts at the buffer's end, which marks it as empty, so the first request loads the first
// field.
PipeSampleSource::PipeSampleSource(const Stream& stream, const String& name)
    : _stream(stream), _name(name), _field(composite::samplesPerField), _used(_field.size())
{}

bool PipeSampleSource::loadField()
{
    if (_ended)
        return false;
    const std::size_t got = FileDescriptor::read(_stream.descriptor(), _field.data(), _field.size(), _stream.path());
    // A stream that ends exactly between two fields gives got = 0, which finish() takes as no cut.
    // _used stays at the buffer's end, so the partial bytes remain hidden.
    if (got < _field.size()) {
        _cutBytes = got;
        _ended = true;
        return false;
    }
    _used = 0;
    ++_fields;
    return true;
}

bool PipeSampleSource::atEnd() { return _used == _field.size() && !loadField(); }

std::size_t PipeSampleSource::readSome(unsigned char* buffer, std::size_t count)
{
    std::size_t done = 0;
    while (done < count && !atEnd()) {
        const std::size_t n = std::min(count - done, _field.size() - _used);
        std::memcpy(buffer + done, _field.data() + _used, n);
        _used += n;
        done += n;
    }
    return done;
}

void PipeSampleSource::read(unsigned char* buffer, std::size_t count)
{
    if (readSome(buffer, count) < count)
        throw Exception(String("Reading ") + _name + " : the stream ended early.");
}

void PipeSampleSource::finish()
{
    if (_cutBytes == 0)
        return;
    // Fields count from 0 here: after 3 whole fields the cut one is field 3.
    throw Exception(_name + String(" ends in the middle of a field: field ")
                    + decimal(static_cast<std::int32_t>(_fields)) + String(" has ")
                    + decimal(static_cast<std::int32_t>(_cutBytes)) + String(" of its ")
                    + decimal(composite::samplesPerField) + String(" samples; the ")
                    + decimal(static_cast<std::int32_t>(_fields)) + String(" whole fields before it are decoded."));
}
