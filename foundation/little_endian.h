#pragma once
// Little-endian 16- and 32-bit fields in byte buffers (bitmap headers, video
// frames), whatever the byte order of the processor.
#include <bit>
#include <cstdint>
#include <cstring>

inline std::uint32_t loadLittle32(const unsigned char* at)
{
    std::uint32_t value;
    std::memcpy(&value, at, 4);
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    return value;
}

inline std::uint16_t loadLittle16(const unsigned char* at) { return static_cast<std::uint16_t>(at[0] | at[1] << 8); }

inline void storeLittle32(unsigned char* at, std::uint32_t value)
{
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    std::memcpy(at, &value, 4);
}

inline void storeLittle16(unsigned char* at, std::uint16_t value)
{
    at[0] = static_cast<unsigned char>(value);
    at[1] = static_cast<unsigned char>(value >> 8);
}
