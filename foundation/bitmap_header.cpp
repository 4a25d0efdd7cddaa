#include "foundation/bitmap_header.h"

namespace {

std::uint32_t word(const unsigned char* p)
{
    return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 | std::uint32_t(p[3]) << 24;
}

std::uint16_t halfWord(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

void putWord(unsigned char* p, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<unsigned char>(v >> (8 * i));
}

void putHalfWord(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v);
    p[1] = static_cast<unsigned char>(v >> 8);
}

} // namespace

BitmapHeader BitmapHeader::read(const unsigned char* bytes)
{
    BitmapHeader h;
    h.headerSize = word(bytes);
    h.width = static_cast<std::int32_t>(word(bytes + 4));
    h.height = static_cast<std::int32_t>(word(bytes + 8));
    h.planes = halfWord(bytes + 12);
    h.bitCount = halfWord(bytes + 14);
    h.compression = word(bytes + 16);
    h.imageSize = word(bytes + 20);
    h.xPixelsPerMetre = static_cast<std::int32_t>(word(bytes + 24));
    h.yPixelsPerMetre = static_cast<std::int32_t>(word(bytes + 28));
    h.coloursUsed = word(bytes + 32);
    h.coloursImportant = word(bytes + 36);
    return h;
}

void BitmapHeader::write(unsigned char* bytes) const
{
    putWord(bytes, headerSize);
    putWord(bytes + 4, static_cast<std::uint32_t>(width));
    putWord(bytes + 8, static_cast<std::uint32_t>(height));
    putHalfWord(bytes + 12, planes);
    putHalfWord(bytes + 14, bitCount);
    putWord(bytes + 16, compression);
    putWord(bytes + 20, imageSize);
    putWord(bytes + 24, static_cast<std::uint32_t>(xPixelsPerMetre));
    putWord(bytes + 28, static_cast<std::uint32_t>(yPixelsPerMetre));
    putWord(bytes + 32, coloursUsed);
    putWord(bytes + 36, coloursImportant);
}
