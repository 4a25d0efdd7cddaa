#pragma once
// A composite sample stream of unknown length as the reader's source, such
// as standard input. It reads the stream a whole field of 238875 samples at
// a time and gives the reader only whole fields, so that a stream that ends
// in the middle of a field decodes to the frames of the whole fields before
// it; finish() then reports the cut field, naming the stream.
#include "composite/sample_source.h"
#include "foundation/stream.h"
#include "foundation/string.h"

#include <cstdint>
#include <vector>

class PipeSampleSource : public SampleSource
{
public:
    // `name` is what messages call the stream ("standard input").
    PipeSampleSource(const Stream& stream, const String& name);

    std::int64_t length() override { return unknownLength; }
    void read(unsigned char* buffer, std::size_t count) override;
    std::size_t readSome(unsigned char* buffer, std::size_t count) override;
    bool atEnd() override;
    void finish() override;

private:
    // Reads the next field; false at the stream's end.
    bool loadField();

    Stream _stream;
    String _name;
    std::vector<unsigned char> _field;
    std::size_t _used = 0; // bytes of _field already given out
    std::int64_t _fields = 0; // whole fields read
    std::size_t _cutBytes = 0; // bytes of a field the stream ended in
    bool _ended = false;
};
