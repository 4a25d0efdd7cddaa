// The glow's kernels for x86 vectors: the three channels of a cell in one
// SSE2 register, every lane giving what the plain kernel gives.
#include "crt/halation.h"

#if X86_VECTORS

#include <emmintrin.h>

// Each cell reads four floats of every finer cell and writes four, the
// fourth lane the next cell's first float, written in its turn right
// after: the row's last cell is left to the plain kernel. The line holds
// a float past its last finer cell for the unused lane to read.
void Halation::sumCells_sse2(const float* line, const int* firsts, const float* across, int cells, float* out)
{
    const __m128 one = _mm_set1_ps(1.0f);
    int n = 0;
    for (; n + 1 < cells; ++n) {
        const int first = firsts[n];
        const int end = firsts[n + 1];
        __m128 sum = _mm_setzero_ps();
        int i = n > 0 ? firsts[n - 1] : first;
        for (; i < first; ++i)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(across[i]), _mm_loadu_ps(line + 3 * i)));
        for (; i < end; ++i)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_sub_ps(one, _mm_set1_ps(across[i])), _mm_loadu_ps(line + 3 * i)));
        _mm_storeu_ps(out + 3 * n, sum);
    }
    // The last cell, from its first finer cells on.
    const int from = n > 0 ? firsts[n - 1] : firsts[n];
    float sum[3] = {0.0f, 0.0f, 0.0f};
    for (int i = from; i < firsts[n + 1]; ++i) {
        const float w = i < firsts[n] ? across[i] : 1.0f - across[i];
        for (int c = 0; c < 3; ++c)
            sum[c] += w * line[3 * i + c];
    }
    for (int c = 0; c < 3; ++c)
        out[3 * n + c] = sum[c];
}

// A row of cells has a float past its last cell (the grid's padding or
// the row's slack) for the unused lane to read; the last finer cell is
// left to the plain kernel.
void Halation::alongRow_sse2(const float* row, const int* left, const float* across, int count, bool oneCell,
                             float* out)
{
    int i = 0;
    for (; i + 1 < count; ++i) {
        const float* a = row + 3 * left[i];
        const __m128 va = _mm_loadu_ps(a);
        const __m128 vb = oneCell ? va : _mm_loadu_ps(a + 3);
        _mm_storeu_ps(out + 3 * i, _mm_add_ps(va, _mm_mul_ps(_mm_set1_ps(across[i]), _mm_sub_ps(vb, va))));
    }
    alongRow_scalar(row, left + i, across + i, count - i, oneCell, out + 3 * i);
}

#endif
