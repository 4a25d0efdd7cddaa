#pragma once
// Test fixture: a sample source over bytes in memory that checks the reader
// never asks for more than remains.

#include "decoder/sample_source.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

class MemorySource : public SampleSource
{
public:
    explicit MemorySource(std::vector<unsigned char> bytes) : bytes_(std::move(bytes)) {}

    std::int64_t length() override { return static_cast<std::int64_t>(bytes_.size()); }

    void read(unsigned char* buffer, std::size_t count) override
    {
        EXPECT_LE(position_ + count, bytes_.size()) << "read beyond the end of the data";
        count = std::min(count, bytes_.size() - position_);
        std::memcpy(buffer, bytes_.data() + position_, count);
        position_ += count;
    }

    const std::vector<unsigned char>& bytes() const { return bytes_; }

private:
    std::vector<unsigned char> bytes_;
    std::size_t position_ = 0;
};
