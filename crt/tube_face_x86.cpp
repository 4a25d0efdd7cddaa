// The face's kernels for x86 vectors: the three channels of a pixel in one
// SSE2 register, every lane giving what the plain kernel gives.
#include "crt/tube_face.h"

#if X86_VECTORS

#include <emmintrin.h>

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

#endif
