#pragma once
// Test fixture: a sample source over bytes in memory that checks the reader
// never asks for more than remains.

#include "composite/sample_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class MemorySource : public SampleSource
{
public:
    explicit MemorySource(std::vector<unsigned char> bytes) : _bytes(std::move(bytes)) {}

    std::int64_t length() override { return static_cast<std::int64_t>(_bytes.size()); }

    void read(unsigned char* buffer, std::size_t count) override
    {
        EXPECT_LE(_position + count, _bytes.size()) << "read beyond the end of the data";
        count = std::min(count, _bytes.size() - _position);
        std::memcpy(buffer, _bytes.data() + _position, count);
        _position += count;
    }

    const std::vector<unsigned char>& bytes() const { return _bytes; }

private:
    std::vector<unsigned char> _bytes;
    std::size_t _position = 0;
};
