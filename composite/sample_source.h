#pragma once
// Where the sample reader takes its bytes from: the composite sample file, or
// bytes in memory. The reader takes the length once and then reads strictly
// sequentially, never asking for more than remains.

#include <cstddef>
#include <cstdint>

class SampleSource
{
public:
    virtual ~SampleSource() = default;

    virtual std::int64_t length() = 0;
    // Fills exactly `count` bytes or throws.
    virtual void read(unsigned char* buffer, std::size_t count) = 0;
};
