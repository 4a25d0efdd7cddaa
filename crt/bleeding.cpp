#include "crt/bleeding.h"

#include "crt/bleeding_walks.h"

#include <algorithm>
#include <cstring>

namespace bleeding_walks {

void carryThroughRow_scalar(float* row, float* carried, int width) { carryThroughRowFrom(row, carried, 0, width); }

// Elements 1 to n - 2 of every sequence of a block whose elements lie a
// row apart, one sequence at a time.
void spreadInnerRows_scalar(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled)
{
    for (int j = 1; j < n - 1; ++j)
        spreadRow(blockFirst, step, n, j, 0, width, settled);
}

// The same for the red, green and blue of a row, the last element
// included.
void spreadTiledThree_scalar(float* first, int n, SettledBlock& settled)
{
    for (int j = 1; j < n; ++j)
        spreadRow(first, 3, n, j, 0, 3, settled);
}

} // namespace bleeding_walks

using namespace bleeding_walks;

namespace {

// A few sequences that tile the memory (the red, green and blue of one
// row) keep their running amounts in registers.
template <int Count> void carryForwardTiled(float* first, int n)
{
    float carried[Count] = {};
    for (int j = 0; j < n; ++j, first += Count) {
        for (int s = 0; s < Count; ++s)
            carryThrough(first[s], carried[s]);
    }
}

// The sequences are walked element by element across all of them at once
// (a row of the image at a time), a block of them with its running amounts
// on the stack.
void carryForward(float* first, std::ptrdiff_t step, int count, int n, const Bleeding::Kernels& kernels)
{
    if (count == 3 && step == 3) {
        carryForwardTiled<3>(first, n);
        return;
    }
    float carried[block];
    for (int s0 = 0; s0 < count; s0 += block) {
        const int width = std::min(block, count - s0);
        std::fill(carried, carried + width, 0.0f);
        float* row = first + s0;
        for (int j = 0; j < n; ++j, row += step)
            kernels.carryThroughRow(row, carried, width);
    }
}

// Each sequence is examined from its first element on, and the sequences
// of a block are walked a row at a time across all of them: what a spread
// changes lies in its own sequence, and elements ahead of the row are
// handled when the row reaches them.
void spreadTwoSided(float* first, std::ptrdiff_t step, int count, int n, const Bleeding::Kernels& kernels,
                    bool pixelRows = false)
{
    SettledBlock settled;
    for (int s0 = 0; s0 < count; s0 += block) {
        const int width = std::min(block, count - s0);
        float* blockFirst = first + s0;
        settled.clear(width);
        spreadRow(blockFirst, step, n, 0, 0, width, settled);
        if (step == 3 && count == 3) {
            kernels.spreadTiledThree(first, n, settled);
            continue;
        }
        (pixelRows ? kernels.spreadInnerPixelRows : kernels.spreadInnerRows)(blockFirst, step, n, width, settled);
        if (n > 1)
            spreadRow(blockFirst, step, n, n - 1, 0, width, settled);
    }
}

} // namespace

Bleeding::Kernels Bleeding::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {carryThroughRow_sse2, spreadInnerRows_avx2, spreadInnerPixelRows_avx2, spreadTiledThree_sse2};
        if (level == VectorLevel::sse2)
            return {carryThroughRow_sse2, spreadInnerRows_sse2, spreadInnerRows_sse2, spreadTiledThree_sse2};
    }
    return {carryThroughRow_scalar, spreadInnerRows_scalar, spreadInnerRows_scalar, spreadTiledThree_scalar};
}

Bleeding::Bleeding() : _kernels(kernelsFor(vectorLevel())) {}

void Bleeding::bleed(float* first, std::ptrdiff_t step, int count, int n, int mode) const
{
    if (count <= 0 || n <= 0)
        return;
    if (mode == 1)
        carryForward(first, step, count, n, _kernels);
    else if (mode == 2)
        spreadTwoSided(first, step, count, n, _kernels);
}

void Bleeding::bleedRows(float* first, std::ptrdiff_t rowFloats, int rows, int width, int mode, float* scratch) const
{
    if (rows <= 0 || width <= 0)
        return;
    if (mode != 2) {
        for (int r = 0; r < rows; ++r)
            bleed(first + r * rowFloats, 3, 3, width, mode);
        return;
    }
    // Pixels are moved as four floats, the fourth landing where the next
    // move puts its first; the last pixel, which has no next move, as three.
    constexpr std::size_t pixelBytes = 3 * sizeof(float);
    constexpr std::size_t moveBytes = 4 * sizeof(float);
    const int last = width - 1;
    for (int r0 = 0; r0 < rows; r0 += bleedingRowsAtOnce) {
        const int together = std::min(bleedingRowsAtOnce, rows - r0);
        const std::ptrdiff_t sequences = 3 * together;
        float* const block = first + r0 * rowFloats;
        for (int x = 0; x < last; ++x) {
            for (int r = 0; r < together; ++r)
                std::memcpy(scratch + x * sequences + 3 * r, block + r * rowFloats + 3 * x, moveBytes);
        }
        for (int r = 0; r < together; ++r)
            std::memcpy(scratch + last * sequences + 3 * r, block + r * rowFloats + 3 * last, pixelBytes);
        spreadTwoSided(scratch, sequences, static_cast<int>(sequences), width, _kernels, true);
        for (int r = 0; r < together; ++r) {
            float* row = block + r * rowFloats;
            for (int x = 0; x < last; ++x)
                std::memcpy(row + 3 * x, scratch + x * sequences + 3 * r, moveBytes);
            std::memcpy(row + 3 * last, scratch + last * sequences + 3 * r, pixelBytes);
        }
    }
}
