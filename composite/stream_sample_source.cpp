#include "composite/stream_sample_source.h"

#include <algorithm>
#include <limits>

std::int64_t StreamSampleSource::length()
{
    // Far beyond any real file; keeps the reader's signed count exact.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(_stream.length(), largest));
}

void StreamSampleSource::read(unsigned char* buffer, std::size_t count) { _stream.read(buffer, count); }
