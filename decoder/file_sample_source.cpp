/*
 * Passes the reader's requests to a stream that the constructor opens.
 */
#include "decoder/file_sample_source.h"

#include <algorithm>
#include <limits>

FileSampleSource::FileSampleSource(const FileSystemObject& path) : stream_(Stream::openRead(path)) {}

std::int64_t FileSampleSource::length()
{
    // Longer lengths are held here, as a plain cast could turn them negative.
    constexpr auto largest = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    return static_cast<std::int64_t>(std::min(stream_.length(), largest));
}

void FileSampleSource::read(unsigned char* buffer, std::size_t count) { stream_.read(buffer, count); }
