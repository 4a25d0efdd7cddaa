#pragma once
// The 40-byte header of a device-independent bitmap (BITMAPINFOHEADER), as
// a video stream's format and in front of every decoded frame: little-endian
// fields, a positive height for rows stored bottom-up, a negative one for
// rows stored top-down.
#include <cstdint>

struct BitmapHeader
{
    static constexpr int size = 40;

    std::uint32_t headerSize = size; // biSize
    std::int32_t width = 0; // biWidth
    std::int32_t height = 0; // biHeight
    std::uint16_t planes = 1; // biPlanes
    std::uint16_t bitCount = 0; // biBitCount
    std::uint32_t compression = 0; // biCompression, 0 for uncompressed RGB
    std::uint32_t imageSize = 0; // biSizeImage
    std::int32_t xPixelsPerMetre = 0;
    std::int32_t yPixelsPerMetre = 0;
    std::uint32_t coloursUsed = 0;
    std::uint32_t coloursImportant = 0;

    // Reads the header from its 40 bytes.
    static BitmapHeader read(const unsigned char* bytes);
    // Writes the header as its 40 bytes.
    void write(unsigned char* bytes) const;
};
