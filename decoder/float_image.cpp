#include "decoder/float_image.h"

#include <cstdint>

namespace {

constexpr std::ptrdiff_t floatsPerGroup = 4;   // 16 bytes
constexpr std::ptrdiff_t guardFloats = 4;      // 16 bytes on either side

std::ptrdiff_t roundUpToGroup(std::ptrdiff_t floats)
{
    return (floats + floatsPerGroup - 1) / floatsPerGroup * floatsPerGroup;
}

// Floats to skip from the start of the storage to the first 16-byte
// boundary at or after its guard.
std::ptrdiff_t alignedOffset(const float* base)
{
    const auto address = reinterpret_cast<std::uintptr_t>(base + guardFloats);
    const auto misalignment = static_cast<std::ptrdiff_t>(address % 16);
    return guardFloats + (misalignment == 0 ? 0 : (16 - misalignment) / static_cast<std::ptrdiff_t>(sizeof(float)));
}

} // namespace

void FloatImage::resize(int width, int rows)
{
    width_ = width > 0 ? width : 0;
    rows_ = rows > 0 ? rows : 0;
    rowFloats_ = roundUpToGroup(3 * static_cast<std::ptrdiff_t>(width_));
    // Room for the worst-case alignment shift and both guards.
    const std::ptrdiff_t needed = rowFloats_ * rows_ + 2 * guardFloats + floatsPerGroup;
    if (static_cast<std::ptrdiff_t>(storage_.size()) < needed) {
        storage_ = std::vector<float>(static_cast<std::size_t>(needed), 0.0f);
    }
    dataOffset_ = alignedOffset(storage_.data());
}
