#pragma once
// The composite sample file as the reader's source: a read stream, whose
// length is taken once and whose bytes are read in the reader's pieces. The
// stream's own messages name the file on failure.

#include "composite/sample_source.h"
#include "foundation/stream.h"

class StreamSampleSource : public SampleSource
{
public:
    explicit StreamSampleSource(const Stream& stream) : _stream(stream) {}

    std::int64_t length() override;
    void read(unsigned char* buffer, std::size_t count) override;

private:
    Stream _stream;
};
