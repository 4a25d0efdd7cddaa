/*
 * Copies each header field between the struct and its fixed byte offset through the little-endian
 * helpers, so the struct's padding plays no part. The two functions mirror each other: an offset
 * or width changed in one must change in the other.
 */
#include "foundation/bitmap_header.h"

#include "foundation/little_endian.h"

// The caller supplies 40 readable bytes. Values are taken as found, headerSize included.
BitmapHeader BitmapHeader::read(const unsigned char* bytes)
{
    BitmapHeader h;
    h.headerSize = loadLittle32(bytes);
    h.width = static_cast<std::int32_t>(loadLittle32(bytes + 4));
    // The cast restores the sign: bytes F0 FF FF FF load as 0xFFFFFFF0 and become -16.
    h.height = static_cast<std::int32_t>(loadLittle32(bytes + 8));
    h.planes = loadLittle16(bytes + 12);
    h.bitCount = loadLittle16(bytes + 14);
    h.compression = loadLittle32(bytes + 16);
    h.imageSize = loadLittle32(bytes + 20);
    h.xPixelsPerMetre = static_cast<std::int32_t>(loadLittle32(bytes + 24));
    h.yPixelsPerMetre = static_cast<std::int32_t>(loadLittle32(bytes + 28));
    h.coloursUsed = loadLittle32(bytes + 32);
    h.coloursImportant = loadLittle32(bytes + 36);
    return h;
}

void BitmapHeader::write(unsigned char* bytes) const
{
    storeLittle32(bytes, headerSize);
    storeLittle32(bytes + 4, static_cast<std::uint32_t>(width));
    storeLittle32(bytes + 8, static_cast<std::uint32_t>(height));
    storeLittle16(bytes + 12, planes);
    storeLittle16(bytes + 14, bitCount);
    storeLittle32(bytes + 16, compression);
    storeLittle32(bytes + 20, imageSize);
    storeLittle32(bytes + 24, static_cast<std::uint32_t>(xPixelsPerMetre));
    storeLittle32(bytes + 28, static_cast<std::uint32_t>(yPixelsPerMetre));
    storeLittle32(bytes + 32, coloursUsed);
    storeLittle32(bytes + 36, coloursImportant);
}
