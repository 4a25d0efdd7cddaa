#pragma once
// UtVideoEncoder: the media writer's own compressor for "ulrg". It turns a
// 24-bit bottom-up bitmap (blue, green, red) straight into one Ut Video RGB
// frame (fourcc ULRG): the green, blue and red planes, blue and red taken
// relative to green, each plane left-predicted within horizontal slices and
// Huffman coded. The media writer makes one encoder per file with the picture
// size, puts extradata() into the stream header and hands every bitmap to
// encode(); all buffers are sized at construction, so encoding a frame
// allocates nothing. The encoder has no state between frames.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

class UtVideoEncoder
{
public:
    // Longest Huffman code the format allows, in bits.
    static constexpr int maxCodeLength = 32;
    // Bytes of the stream header data a decoder needs.
    static constexpr int extradataSize = 16;

    // Prepares an encoder for pictures of width x height pixels (both
    // positive). Throws std::bad_alloc when the buffers cannot be had.
    UtVideoEncoder(int width, int height);
    ~UtVideoEncoder();
    UtVideoEncoder(const UtVideoEncoder&) = delete;
    UtVideoEncoder& operator=(const UtVideoEncoder&) = delete;

    int width() const { return _width; }
    int height() const { return _height; }
    // Horizontal slices of rows the picture is cut into: one per 120 rows,
    // at least 1 and at most 256.
    int slices() const { return _slices; }

    // The stream header data: encoder version, original format (24-bit RGB),
    // frame information size and the coding flags (slice count, Huffman).
    std::array<unsigned char, extradataSize> extradata() const;

    // Compresses one bitmap of width() x height() pixels, 3 bytes each (blue,
    // green, red), the bottom row first, each row `stride` bytes (at least
    // 3 * width()) from the previous one. Returns the size of the frame,
    // which frame() holds until the next call. Throws std::length_error
    // should a frame not fit the buffer, which its size rules out.
    std::size_t encode(const unsigned char* bits, std::ptrdiff_t stride);
    const unsigned char* frame() const;

    // Code lengths of an optimal prefix code for the symbol counts, no code
    // longer than `limit` bits (2^limit at least the number of symbols used):
    // 0 for an unused symbol. A single used symbol gets length 1.
    static std::array<std::uint8_t, 256> codeLengths(const std::array<std::uint64_t, 256>& counts,
                                                     int limit = maxCodeLength);

private:
    struct Buffers;

    void predictAndCount(const unsigned char* bits, std::ptrdiff_t stride);
    unsigned char* writePlane(int plane, unsigned char* out);

    int _width;
    int _height;
    int _slices;
    std::unique_ptr<Buffers> _buffers;
};
