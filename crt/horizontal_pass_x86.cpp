// The horizontal pass's kernels for x86 vectors: four floats of a group in
// one SSE2 register, or the groups of two rows in one AVX2 register. Each
// lane performs the plain kernel's products and sums in its order.
#include "crt/horizontal_pass.h"

#if X86_VECTORS

#include <immintrin.h>

namespace {

// Several rows share each group's taps: the weights are loaded once for all
// of them, and their sums are independent, which keeps the adders busy
// while one sum waits for its previous addition.
constexpr int rowsTogether = 8;

// Two rows' groups in one register, the row below in the upper half.
AVX2_KERNEL __m256 loadPair(const float* at, std::ptrdiff_t stride)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at)), _mm_loadu_ps(at + stride), 1);
}

} // namespace

void HorizontalPass::run_sse2(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow,
                              int endRow)
{
    const std::ptrdiff_t inStride = input.rowFloats();
    const std::ptrdiff_t outStride = output.rowFloats();
    int r = firstRow;
    for (; r + rowsTogether <= endRow; r += rowsTogether) {
        const float* in = input.row(r);
        float* out = output.row(r);
        for (const Span& group : pass._groups) {
            const int* position = pass._tapPositions.data() + group.index;
            const float* weight = pass._tapWeights.data() + lanes * group.index;
            __m128 sum[rowsTogether];
            for (__m128& s : sum)
                s = _mm_setzero_ps();
            for (int t = 0; t < group.count; ++t) {
                const __m128 w = _mm_loadu_ps(weight + lanes * t);
                const float* at = in + position[t];
                for (int k = 0; k < rowsTogether; ++k)
                    sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(w, _mm_loadu_ps(at + k * inStride)));
            }
            float* to = out + lanes * group.first;
            for (int k = 0; k < rowsTogether; ++k)
                _mm_store_ps(to + k * outStride, sum[k]);
        }
    }
    for (; r < endRow; ++r) {
        const float* in = input.row(r);
        float* out = output.row(r);
        for (const Span& group : pass._groups) {
            const int* position = pass._tapPositions.data() + group.index;
            const float* weight = pass._tapWeights.data() + lanes * group.index;
            __m128 sum = _mm_setzero_ps();
            for (int t = 0; t < group.count; ++t)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(weight + lanes * t), _mm_loadu_ps(in + position[t])));
            _mm_store_ps(out + lanes * group.first, sum);
        }
    }
}

void HorizontalPass::run_avx2(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow,
                              int endRow)
{
    int r = firstRow;
    for (; r + 8 <= endRow; r += 8)
        runEightRows_avx2(pass, input.row(r), input.rowFloats(), output.row(r), output.rowFloats());
    run_sse2(pass, input, output, r, endRow);
}

// Eight rows from `in` to `out`, each group's sums for two rows at a time
// (the second row in the upper half of a register).
AVX2_KERNEL void HorizontalPass::runEightRows_avx2(const HorizontalPass& pass, const float* in, std::ptrdiff_t inStride,
                                                   float* out, std::ptrdiff_t outStride)
{
    constexpr int pairs = 4;
    for (const Span& group : pass._groups) {
        const int* position = pass._tapPositions.data() + group.index;
        const float* weight = pass._tapWeights.data() + lanes * group.index;
        __m256 sum[pairs];
        for (__m256& s : sum)
            s = _mm256_setzero_ps();
        for (int t = 0; t < group.count; ++t) {
            const __m256 w = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(weight + lanes * t));
            const float* at = in + position[t];
            for (int k = 0; k < pairs; ++k)
                sum[k] = _mm256_add_ps(sum[k], _mm256_mul_ps(w, loadPair(at + 2 * k * inStride, inStride)));
        }
        float* to = out + lanes * group.first;
        for (int k = 0; k < pairs; ++k) {
            _mm_store_ps(to + 2 * k * outStride, _mm256_castps256_ps128(sum[k]));
            _mm_store_ps(to + (2 * k + 1) * outStride, _mm256_extractf128_ps(sum[k], 1));
        }
    }
}

#endif
