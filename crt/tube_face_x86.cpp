// The face's kernels for x86 vectors: the three channels of a pixel in one
// SSE2 register, or of two pixels in one AVX2 register, every lane giving
// what the plain kernel gives.
#include "crt/tube_face.h"

#if X86_VECTORS

#include <cstddef>
#include <immintrin.h>

// A pixel's taps read four floats from each picture pixel and write four
// to the output, the fourth lane the next pixel's red (written in its turn
// right after): the row's last pixel is left to the plain kernel, so no
// float beyond the row is written. Reads reach at most one float past the
// taps' last pixel, into the row's padding, the next row or the image's
// guard, and only the unused lane takes it.
void TubeFace::taps_sse2(const FloatImage& picture, const Taps* t, float* out, int width)
{
    int x = 0;
    const __m128 zero = _mm_setzero_ps();
    for (; x + 1 < width; ++x, ++t) {
        __m128 sum = _mm_setzero_ps();
        for (int r = 0; r < 3; ++r) {
            // Whether a footprint reaches its second row changes from
            // pixel to pixel, past any prediction of a branch: that row
            // is always read and its part added only where its weight is
            // not 0. The part left out adds +0, which leaves the sum as
            // it is (a sum from +0 is never -0). The first row is
            // missing only at the bottom edge, the third only for
            // footprints over two rows.
            if (r != 1 && t->down[r] == 0.0f)
                continue;
            const float* in = picture.row(t->j + r) + 3 * t->i;
            __m128 line = _mm_setzero_ps();
            line = _mm_add_ps(line, _mm_mul_ps(_mm_set1_ps(t->across[0]), _mm_loadu_ps(in)));
            line = _mm_add_ps(line, _mm_mul_ps(_mm_set1_ps(t->across[1]), _mm_loadu_ps(in + 3)));
            line = _mm_add_ps(line, _mm_mul_ps(_mm_set1_ps(t->across[2]), _mm_loadu_ps(in + 6)));
            const __m128 down = _mm_set1_ps(t->down[r]);
            sum = _mm_add_ps(sum, _mm_and_ps(_mm_mul_ps(down, line), _mm_cmpneq_ps(down, zero)));
        }
        _mm_storeu_ps(out + 3 * x, sum);
    }
    taps_scalar(picture, t, out + 3 * x, width - x);
}

// Pixels x and x + 1 in the low and high halves of a register, each half
// the SSE2 kernel's lanes. A row that only one of the two reaches is read
// for the other at its second row, which every footprint may read, and
// masked out of it. The pair's last pixel is stored after its first, over
// the first's fourth lane; the last two pixels of the row are left to the
// SSE2 kernel, so no float beyond the row is written.
AVX2_KERNEL void TubeFace::taps_avx2(const FloatImage& picture, const Taps* t, float* out, int width)
{
    int x = 0;
    const __m256 zero = _mm256_setzero_ps();
    // A pixel's taps are eight 4-byte values, i, j, across and down: the
    // pair's halves are one load each, their weights spread over each
    // half's lanes in place.
    static_assert(sizeof(Taps) == 32 && offsetof(Taps, across) == 8 && offsetof(Taps, down) == 20);
    for (; x + 2 < width; x += 2, t += 2) {
        const Taps& a = t[0];
        const Taps& b = t[1];
        const __m256 tapsA = _mm256_loadu_ps(reinterpret_cast<const float*>(&a));
        const __m256 tapsB = _mm256_loadu_ps(reinterpret_cast<const float*>(&b));
        const __m256 first = _mm256_permute2f128_ps(tapsA, tapsB, 0x20); // i j across0 across1
        const __m256 second = _mm256_permute2f128_ps(tapsA, tapsB, 0x31); // across2 down0 down1 down2
        const __m256 across[3] = {_mm256_permute_ps(first, 0xaa), _mm256_permute_ps(first, 0xff),
                                  _mm256_permute_ps(second, 0x00)};
        const __m256 downs[3] = {_mm256_permute_ps(second, 0x55), _mm256_permute_ps(second, 0xaa),
                                 _mm256_permute_ps(second, 0xff)};
        __m256 sum = _mm256_setzero_ps();
        for (int r = 0; r < 3; ++r) {
            if (r != 1 && a.down[r] == 0.0f && b.down[r] == 0.0f)
                continue;
            const int rowA = r != 1 && a.down[r] == 0.0f ? 1 : r;
            const int rowB = r != 1 && b.down[r] == 0.0f ? 1 : r;
            const float* inA = picture.row(a.j + rowA) + 3 * a.i;
            const float* inB = picture.row(b.j + rowB) + 3 * b.i;
            __m256 line = _mm256_setzero_ps();
            for (int k = 0; k < 3; ++k)
                line = _mm256_add_ps(line, _mm256_mul_ps(across[k], _mm256_loadu2_m128(inB + 3 * k, inA + 3 * k)));
            const __m256 down = downs[r];
            sum = _mm256_add_ps(sum, _mm256_and_ps(_mm256_mul_ps(down, line), _mm256_cmp_ps(down, zero, _CMP_NEQ_UQ)));
        }
        _mm_storeu_ps(out + 3 * x, _mm256_castps256_ps128(sum));
        _mm_storeu_ps(out + 3 * x + 3, _mm256_extractf128_ps(sum, 1));
    }
    taps_sse2(picture, t, out + 3 * x, width - x);
}

#endif
