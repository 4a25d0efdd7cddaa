#pragma once
// What the Ut Video encoder's plain and x86 kernels share: the code table,
// the code writer, the loops that predict a row and write a slice's codes,
// and the kernels of a vector level. Included only by ut_video_encoder.cpp
// and ut_video_encoder_x86.cpp, each of which compiles its own copies of the
// loops.

#include "foundation/processor_features.h"

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace ut_video_kernels {

// Every symbol's code, left-aligned in 64 bits, with its length in bits in
// the lowest byte; codes are at most 32 bits, so bits 8 to 31 are clear.
// One load gives both, and summing entries sums the lengths in the low 32
// bits, which is how the code writer finds the positions of a group of codes
// without a chain of shifts.
struct CodeTable
{
    std::uint64_t entry[256];
};

constexpr std::uint64_t lengthField = 0xFF;

inline void storeBig64(unsigned char* at, std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap64(value);
    std::memcpy(at, &value, 8);
}

// Appends codes to a slice's data as one stream of bits, the first bit the
// most significant of its byte; the slice's 32-bit words are put into
// little-endian order when it is complete. Between groups of codes fewer
// than 8 bits wait in the accumulator, so a group of up to 56 bits less
// those goes in with one shift and one store, and no branch hangs on the
// code lengths.
// Every store writes 8 bytes: the buffer needs writerRoom bytes behind the
// slice.
constexpr std::size_t writerRoom = 8;

class CodeWriter
{
public:
    // Most bits the accumulator takes before it is stored.
    static constexpr unsigned capacity = 56;

    explicit CodeWriter(unsigned char* out) : _start(out), _out(out) {}

    unsigned pending() const { return _pending; }

    // Appends `length` bits, left-aligned in `bits` (bits below them clear),
    // pending() + length <= capacity.
    void put(std::uint64_t bits, unsigned length)
    {
        _bits |= bits >> _pending;
        _pending += length;
        storeBig64(_out, _bits);
        _out += _pending >> 3;
        _bits <<= _pending & ~7u;
        _pending &= 7;
    }

    // Fills the last word with zero bits, puts the words into little-endian
    // order and returns the end of the data.
    unsigned char* finish()
    {
        storeBig64(_out, _bits);
        const std::size_t bytes = static_cast<std::size_t>(_out - _start) + (_pending + 7) / 8;
        unsigned char* const end = _start + (bytes + 3) / 4 * 4;
        for (unsigned char* word = _start; word < end; word += 4) {
            std::uint32_t value;
            std::memcpy(&value, word, 4);
            value = __builtin_bswap32(value);
            std::memcpy(word, &value, 4);
        }
        return end;
    }

private:
    unsigned char* _start;
    unsigned char* _out;
    std::uint64_t _bits = 0; // the bits not yet complete bytes, from the top
    unsigned _pending = 0; // how many
};

// Huffman codes of one slice's symbols, `group` (5 to 16) at a time: the
// group's codes are joined, each shifted by the lengths before it, and go
// in as one when they fit (nearly always, with a group that suits the
// plane's mean code length).
template <int group>
[[gnu::always_inline]] inline unsigned char* writeCodesLoop(const unsigned char* symbols, std::size_t count,
                                                            const CodeTable& codes, unsigned char* out)
{
    CodeWriter writer(out);
    const auto putOne = [&](unsigned char symbol) {
        const std::uint64_t entry = codes.entry[symbol];
        writer.put(entry & ~lengthField, static_cast<unsigned>(entry & lengthField));
    };
    std::size_t i = 0;
    for (; i + group <= count; i += group) {
        std::uint64_t joined = codes.entry[symbols[i]];
        std::uint64_t offset = joined; // the lengths so far in the low bits
        for (int k = 1; k < group; ++k) {
            const std::uint64_t entry = codes.entry[symbols[i + k]];
            joined |= entry >> (offset & 63);
            offset += entry;
        }
        // The lengths, shifted down with their codes, stay below bit 8 while
        // the codes together take at most 56 bits.
        const auto total = static_cast<std::uint32_t>(offset);
        if (total + writer.pending() <= CodeWriter::capacity) [[likely]] {
            writer.put(joined & ~lengthField, total);
        } else {
            for (int k = 0; k < group; ++k)
                putOne(symbols[i + k]);
        }
    }
    for (; i < count; ++i)
        putOne(symbols[i]);
    return writer.finish();
}

// Left prediction of pixels first to end - 1 of one row of the bitmap
// (blue, green, red): green, blue - green and red - green, each less the same
// of the pixel before. Blue and red are taken relative to green plus 128;
// the 128 cancels in the difference.
[[gnu::always_inline]] inline void predictRowLoop(const unsigned char* __restrict in, int first, int end,
                                                  unsigned char* __restrict green, unsigned char* __restrict blue,
                                                  unsigned char* __restrict red)
{
    for (int x = first; x < end; ++x) {
        const unsigned char* p = in + 3 * x;
        const auto g = static_cast<unsigned char>(p[1] - p[-2]);
        green[x] = g;
        blue[x] = static_cast<unsigned char>(p[0] - p[-3] - g);
        red[x] = static_cast<unsigned char>(p[2] - p[-1] - g);
    }
}

// The numbers of codes the code writer joins.
constexpr int codeGroups[] = {5, 6, 8, 10, 12, 16};

// The loops compiled for the baseline and for the eight-float level,
// whose vectors predict 32 pixels at a time and whose BMI2 shifts write the
// codes; the encoder takes the copies of the vector level at its making.
struct Kernels
{
    using WriteCodes = unsigned char* (*)(const unsigned char* symbols, std::size_t count, const CodeTable& codes,
                                          unsigned char* out);
    // Pixels 1 to width - 1 of a row.
    void (*predictRow)(const unsigned char* in, int width, unsigned char* green, unsigned char* blue,
                       unsigned char* red);
    // By the number of codes joined, codeGroups.
    WriteCodes writeCodes[6];
};

Kernels kernelsFor(VectorLevel level);

// The AVX2 copies, where x86 vectors are compiled.
extern const Kernels kernels_avx2;

} // namespace ut_video_kernels
