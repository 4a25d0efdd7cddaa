#pragma once
// Where the sample reader takes its bytes from: the composite sample file, or
// bytes in memory. The reader takes the length once and then reads strictly
// sequentially, never asking for more than remains.
//
// A stream (standard input, a signal made as it is read) has no length in
// advance: its length() is unknownLength, and the reader then takes what
// readSome gives and asks atEnd whether more follows. After the last field
// the run calls finish, which throws when the stream ended badly (in the
// middle of a field), once the frames before are written.

#include <cstddef>
#include <cstdint>
#include <optional>

class SampleSource
{
public:
    static constexpr std::int64_t unknownLength = -1;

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

    // A luma/chroma pair yields the luma (with the syncs) through read and
    // the chroma of the same samples, 8-bit codes centred on chromaZero,
    // through readChroma, which the reader calls after every read with the
    // same count.
    static constexpr unsigned char chromaZero = 128;
    virtual bool hasChroma() const { return false; }
    virtual void readChroma(unsigned char*, std::size_t) {}

    // For a source of unknown length: fills up to `count` bytes, fewer only
    // at the end, and returns how many.
    virtual std::size_t readSome(unsigned char* buffer, std::size_t count)
    {
        read(buffer, count);
        return count;
    }
    // For a source of unknown length: whether every byte has been read.
    virtual bool atEnd() { return false; }
    // About how many bytes the source holds, for progress and planning:
    // the length, or for a stream a guess, unknownLength without one.
    virtual std::int64_t expectedLength() { return length(); }
    // Throws what went wrong at the end of the source, if anything did.
    virtual void finish() {}
};
