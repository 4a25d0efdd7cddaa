// The mask's kernels for x86 vectors: eight floats in one AVX2 register,
// every lane giving what the plain kernel gives.
#include "crt/shadow_mask.h"

#if X86_VECTORS

#include <immintrin.h>

// Eight floats at a time; the minimum gives its second operand, 1, for NaN.
AVX2_KERNEL void ShadowMask::dots_avx2(float* row, const std::uint16_t* dots, float raised, std::ptrdiff_t first,
                                       std::ptrdiff_t end)
{
    const __m256 gain = _mm256_set1_ps(raised);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 step = _mm256_set1_ps(1.0f / dotSteps);
    std::ptrdiff_t f = first;
    // Unaligned loads let the row start at any float. With first 3 and end 21 the blocks start at
    // 3 and 11, f stops at 19, and floats 19 and 20 go to the plain kernel.
    for (; f + 8 <= end; f += 8) {
        const __m256 lit = _mm256_mul_ps(_mm256_loadu_ps(row + f), gain);
        // The load takes 16 bytes, exactly eight dot values, and widens them unsigned, so a value
        // above 32767 stays positive before it becomes a float.
        const __m256i steps = _mm256_cvtepu16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(dots + f)));
        const __m256 transmission = _mm256_mul_ps(_mm256_cvtepi32_ps(steps), step);
        _mm256_storeu_ps(row + f, _mm256_mul_ps(_mm256_min_ps(lit, one), transmission));
    }
    dots_scalar(row, dots, raised, f, end);
}

AVX2_KERNEL void ShadowMask::stripes_avx2(float* row, const float* even, const float* odd, float evenPart,
                                          float oddPart, float raised, std::ptrdiff_t first, std::ptrdiff_t end)
{
    const __m256 gain = _mm256_set1_ps(raised);
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 evenShare = _mm256_set1_ps(evenPart);
    const __m256 oddShare = _mm256_set1_ps(oddPart);
    std::ptrdiff_t f = first;
    for (; f + 8 <= end; f += 8) {
        const __m256 lit = _mm256_mul_ps(_mm256_loadu_ps(row + f), gain);
        // The two stripe rows are blended by their parts before they dim the light. Multiplies and
        // add stay separate steps: a fused one would round once and could differ in the last bit.
        const __m256 transmission = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(even + f), evenShare),
                                                  _mm256_mul_ps(_mm256_loadu_ps(odd + f), oddShare));
        _mm256_storeu_ps(row + f, _mm256_mul_ps(_mm256_min_ps(lit, one), transmission));
    }
    stripes_scalar(row, even, odd, evenPart, oddPart, raised, f, end);
}

#endif
