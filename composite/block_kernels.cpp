#include "composite/block_kernels.h"

#include "composite/block_kernel_loops.h"

#include <bit>
#include <cstring>

namespace block_kernels {

namespace {

BLOCK_KERNEL_COPIES(, _scalar)

} // namespace

// The plain copy serves the scalar and the four-float level alike: on
// x86-64 the compiler vectorises it with SSE2 either way.
Kernels kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return kernels_avx2;
    }
    return copies_scalar;
}

void storePixels(const std::uint32_t* __restrict packed, unsigned char* __restrict rgb)
{
    static_assert(pixels % 4 == 0);
    if constexpr (std::endian::native == std::endian::little) {
        // Four pixels at a time as 12 bytes, written as 8 and 4.
        for (int i = 0; i < pixels; i += 4) {
            const std::uint64_t low =
                packed[i] | std::uint64_t{packed[i + 1]} << 24 | std::uint64_t{packed[i + 2]} << 48;
            const std::uint32_t high = packed[i + 2] >> 16 | packed[i + 3] << 8;
            std::memcpy(rgb + 3 * i, &low, 8);
            std::memcpy(rgb + 3 * i + 8, &high, 4);
        }
    } else {
        for (int i = 0; i < pixels; ++i) {
            rgb[3 * i] = static_cast<unsigned char>(packed[i]);
            rgb[3 * i + 1] = static_cast<unsigned char>(packed[i] >> 8);
            rgb[3 * i + 2] = static_cast<unsigned char>(packed[i] >> 16);
        }
    }
}

} // namespace block_kernels
