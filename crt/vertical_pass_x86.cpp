// The vertical pass's kernels for x86 vectors: four floats of a row in one
// SSE2 register, or eight in one AVX2 register. Each lane performs the plain
// kernel's products and sums in its order.
#include "crt/vertical_pass.h"

#if X86_VECTORS

#include <algorithm>
#include <immintrin.h>

namespace {

// Eight groups of a row are summed at once, each over all taps in a
// register, so that the sums overlap and the output is stored once.
constexpr std::ptrdiff_t groupsTogether = 8;

__m128 sumOfTaps(const float* at, std::ptrdiff_t stride, const float* weight, int count)
{
    __m128 sum = _mm_mul_ps(_mm_set1_ps(weight[0]), _mm_load_ps(at));
    for (int t = 1; t < count; ++t) {
        at += stride;
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_set1_ps(weight[t]), _mm_load_ps(at)));
    }
    return sum;
}

// Output row `out` over the floats first .. end - 1 (multiples of 4): four
// groups of eight floats at once while they fit, then eight, then four.
// Every lane is the same product and sum as in the four-float version.
AVX2_KERNEL void sumRowEight(const float* in, std::ptrdiff_t stride, const float* weight, int count, float* out,
                             std::ptrdiff_t first, std::ptrdiff_t end)
{
    constexpr std::ptrdiff_t together = 4;
    // The row after the last tap is the next output rows' new one: fetched
    // from the outer caches while this row is summed.
    const float* const ahead = in + static_cast<std::ptrdiff_t>(count) * stride;
    for (std::ptrdiff_t p = first; p < end; p += 16)
        _mm_prefetch(reinterpret_cast<const char*>(ahead + p), _MM_HINT_T0);
    std::ptrdiff_t f = first;
    for (; f + 8 * together <= end; f += 8 * together) {
        const float* at = in + f;
        __m256 sum[together];
        __m256 w = _mm256_set1_ps(weight[0]);
        for (std::ptrdiff_t g = 0; g < together; ++g)
            sum[g] = _mm256_mul_ps(w, _mm256_loadu_ps(at + 8 * g));
        for (int t = 1; t < count; ++t) {
            at += stride;
            w = _mm256_set1_ps(weight[t]);
            for (std::ptrdiff_t g = 0; g < together; ++g)
                sum[g] = _mm256_add_ps(sum[g], _mm256_mul_ps(w, _mm256_loadu_ps(at + 8 * g)));
        }
        for (std::ptrdiff_t g = 0; g < together; ++g)
            _mm256_storeu_ps(out + f + 8 * g, sum[g]);
    }
    for (; f + 8 <= end; f += 8) {
        const float* at = in + f;
        __m256 sum = _mm256_mul_ps(_mm256_set1_ps(weight[0]), _mm256_loadu_ps(at));
        for (int t = 1; t < count; ++t) {
            at += stride;
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_set1_ps(weight[t]), _mm256_loadu_ps(at)));
        }
        _mm256_storeu_ps(out + f, sum);
    }
    for (; f < end; f += 4)
        _mm_store_ps(out + f, sumOfTaps(in + f, stride, weight, count));
}

// A combined pass's weights of four or eight floats from float f of a row
// on: they start at channel f mod 3 of a tap's.
const float* gunWeights(const float* weight, std::ptrdiff_t f) { return weight + f % 3; }

__m128 sumOfGunTaps(const float* at, std::ptrdiff_t stride, const float* weight, int count)
{
    constexpr auto perTap = static_cast<std::ptrdiff_t>(VerticalPass::gunWeightsPerTap);
    __m128 sum = _mm_mul_ps(_mm_loadu_ps(weight), _mm_load_ps(at));
    for (int t = 1; t < count; ++t) {
        at += stride;
        weight += perTap;
        sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(weight), _mm_load_ps(at)));
    }
    return sum;
}

AVX2_KERNEL void sumGunRowEight(const float* in, std::ptrdiff_t stride, const float* weight, int count, float* out,
                                std::ptrdiff_t first, std::ptrdiff_t end)
{
    constexpr auto perTap = static_cast<std::ptrdiff_t>(VerticalPass::gunWeightsPerTap);
    constexpr std::ptrdiff_t together = 3;
    const float* const ahead = in + static_cast<std::ptrdiff_t>(count) * stride;
    for (std::ptrdiff_t p = first; p < end; p += 16)
        _mm_prefetch(reinterpret_cast<const char*>(ahead + p), _MM_HINT_T0);
    std::ptrdiff_t f = first;
    for (; f + 8 * together <= end; f += 8 * together) {
        const float* at = in + f;
        const float* w[together];
        for (std::ptrdiff_t g = 0; g < together; ++g)
            w[g] = gunWeights(weight, f + 8 * g);
        __m256 sum[together];
        for (std::ptrdiff_t g = 0; g < together; ++g)
            sum[g] = _mm256_mul_ps(_mm256_loadu_ps(w[g]), _mm256_loadu_ps(at + 8 * g));
        for (int t = 1; t < count; ++t) {
            at += stride;
            for (std::ptrdiff_t g = 0; g < together; ++g) {
                w[g] += perTap;
                sum[g] = _mm256_add_ps(sum[g], _mm256_mul_ps(_mm256_loadu_ps(w[g]), _mm256_loadu_ps(at + 8 * g)));
            }
        }
        for (std::ptrdiff_t g = 0; g < together; ++g)
            _mm256_storeu_ps(out + f + 8 * g, sum[g]);
    }
    for (; f + 8 <= end; f += 8) {
        const float* at = in + f;
        const float* w = gunWeights(weight, f);
        __m256 sum = _mm256_mul_ps(_mm256_loadu_ps(w), _mm256_loadu_ps(at));
        for (int t = 1; t < count; ++t) {
            at += stride;
            w += perTap;
            sum = _mm256_add_ps(sum, _mm256_mul_ps(_mm256_loadu_ps(w), _mm256_loadu_ps(at)));
        }
        _mm256_storeu_ps(out + f, sum);
    }
    for (; f < end; f += 4)
        _mm_store_ps(out + f, sumOfGunTaps(in + f, stride, gunWeights(weight, f), count));
}

} // namespace

// Each tap weight is broadcast to the four lanes; rows are 16-byte aligned
// and padded to whole groups.
void VerticalPass::run_sse2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                            std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat)
{
    const std::ptrdiff_t stride = intermediate.rowFloats();
    const auto sumRow = [&](const float* in, const float* weight, int count, float* out) {
        std::ptrdiff_t f = firstFloat;
        for (; f + 4 * groupsTogether <= endFloat; f += 4 * groupsTogether) {
            const float* at = in + f;
            __m128 sum[groupsTogether];
            __m128 w = _mm_set1_ps(weight[0]);
            for (std::ptrdiff_t g = 0; g < groupsTogether; ++g)
                sum[g] = _mm_mul_ps(w, _mm_load_ps(at + 4 * g));
            for (int t = 1; t < count; ++t) {
                at += stride;
                w = _mm_set1_ps(weight[t]);
                for (std::ptrdiff_t g = 0; g < groupsTogether; ++g)
                    sum[g] = _mm_add_ps(sum[g], _mm_mul_ps(w, _mm_load_ps(at + 4 * g)));
            }
            for (std::ptrdiff_t g = 0; g < groupsTogether; ++g)
                _mm_store_ps(out + f + 4 * g, sum[g]);
        }
        for (; f < endFloat; f += 4)
            _mm_store_ps(out + f, sumOfTaps(in + f, stride, weight, count));
    };
    pass.forEachRow(intermediate, output, firstFloat, endFloat, sumRow);
}

void VerticalPass::run_avx2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                            std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat)
{
    const std::ptrdiff_t stride = intermediate.rowFloats();
    const auto sumRow = [&](const float* in, const float* weight, int count, float* out) {
        sumRowEight(in, stride, weight, count, out, firstFloat, endFloat);
    };
    pass.forEachRow(intermediate, output, firstFloat, endFloat, sumRow);
}

// As run_sse2, each lane with its channel's weight: three groups of four
// floats take the three phases of a tap's weights, so a tap's weights are
// three loads for the whole row.
void VerticalPass::runGuns_sse2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                                std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat)
{
    constexpr auto perTap = static_cast<std::ptrdiff_t>(gunWeightsPerTap);
    constexpr std::ptrdiff_t together = 6; // floats 0 .. 23: each phase twice
    const std::ptrdiff_t stride = intermediate.rowFloats();
    const auto sumRow = [&](const float* in, const float* weight, int count, float* out) {
        std::ptrdiff_t f = firstFloat;
        for (; f + 4 * together <= endFloat; f += 4 * together) {
            const float* at = in + f;
            const float* w[together];
            for (std::ptrdiff_t g = 0; g < together; ++g)
                w[g] = gunWeights(weight, f + 4 * g);
            __m128 sum[together];
            for (std::ptrdiff_t g = 0; g < together; ++g)
                sum[g] = _mm_mul_ps(_mm_loadu_ps(w[g]), _mm_load_ps(at + 4 * g));
            for (int t = 1; t < count; ++t) {
                at += stride;
                for (std::ptrdiff_t g = 0; g < together; ++g) {
                    w[g] += perTap;
                    sum[g] = _mm_add_ps(sum[g], _mm_mul_ps(_mm_loadu_ps(w[g]), _mm_load_ps(at + 4 * g)));
                }
            }
            for (std::ptrdiff_t g = 0; g < together; ++g)
                _mm_store_ps(out + f + 4 * g, sum[g]);
        }
        for (; f < endFloat; f += 4)
            _mm_store_ps(out + f, sumOfGunTaps(in + f, stride, gunWeights(weight, f), count));
    };
    pass.forEachRow(intermediate, output, firstFloat, endFloat, sumRow);
}

// Three groups of eight floats take the three phases of a tap's weights.
void VerticalPass::runGuns_avx2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                                std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat)
{
    const std::ptrdiff_t stride = intermediate.rowFloats();
    const auto sumRow = [&](const float* in, const float* weight, int count, float* out) {
        sumGunRowEight(in, stride, weight, count, out, firstFloat, endFloat);
    };
    pass.forEachRow(intermediate, output, firstFloat, endFloat, sumRow);
}

#endif
