#pragma once
// Where the sample reader takes its bytes from: the composite sample file, or
// bytes in memory. The reader takes the length once and then reads strictly
// sequentially, never asking for more than remains.

#include <cstddef>
#include <cstdint>
#include <optional>

class SampleSource
{
public:
    virtual ~SampleSource() = default;

    virtual std::int64_t length() = 0;
    // Fills exactly `count` bytes or throws.
    virtual void read(unsigned char* buffer, std::size_t count) = 0;

    // Where field `field` (0 the first) starts in the stream, as a field of
    // a sample file starts: 910 x l samples before the start of its line l
    // (half a line more in the field of the even frame rows), for a source
    // that knows its fields; none for one whose fields are found by their
    // vertical sync.
    virtual std::optional<std::int64_t> fieldStart(std::int64_t field) const
    {
        static_cast<void>(field);
        return std::nullopt;
    }
};
