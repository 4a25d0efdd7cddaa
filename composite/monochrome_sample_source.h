#pragma once
// The luma of a capture alone, as with the setting chroma=none: the samples
// of the capture, and zero chroma beside them, so that the luma is decoded
// as a pair's is, taken as it is with nothing separated from it, and the
// picture has no colour (a flat chroma has no burst).
#include "composite/sample_source.h"

#include <algorithm>
#include <memory>

class MonochromeSampleSource : public SampleSource
{
public:
    explicit MonochromeSampleSource(std::unique_ptr<SampleSource> luma) : _luma(std::move(luma)) {}

    std::int64_t length() override { return _luma->length(); }
    void read(unsigned char* buffer, std::size_t count) override { _luma->read(buffer, count); }
    bool hasChroma() const override { return true; }
    void readChroma(unsigned char* buffer, std::size_t count) override
    {
        std::fill(buffer, buffer + count, chromaZero);
    }

private:
    std::unique_ptr<SampleSource> _luma;
};
