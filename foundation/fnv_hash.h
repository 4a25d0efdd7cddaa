#pragma once
// 32-bit FNV-1a, the one hash of the system: every body hashes its dynamic
// type first and then its members' hashes or bytes.
#include <cstddef>
#include <cstdint>

namespace fnv {

constexpr std::uint32_t basis = 2166136261u;
constexpr std::uint32_t prime = 16777619u;

constexpr std::uint32_t addByte(std::uint32_t h, std::uint8_t b) { return (h ^ b) * prime; }

// A 32-bit quantity is fed as its four bytes, least significant first.
constexpr std::uint32_t addWord(std::uint32_t h, std::uint32_t w)
{
    for (int i = 0; i < 4; ++i)
        h = addByte(h, static_cast<std::uint8_t>(w >> (8 * i)));
    return h;
}

constexpr std::uint32_t addBytes(std::uint32_t h, const void* data, std::size_t n)
{
    const auto* p = static_cast<const std::uint8_t*>(data);
    for (std::size_t i = 0; i < n; ++i)
        h = addByte(h, p[i]);
    return h;
}

} // namespace fnv
