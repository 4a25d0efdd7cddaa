// The glow's blend for x86 vectors: eight floats in one AVX2 register, each
// lane the plain kernel's products and sum in its order.
#include "crt/phosphor_persistence.h"

#if X86_VECTORS

#include <immintrin.h>

AVX2_KERNEL void PhosphorPersistence::blend_avx2(const float* prompt, const float* kept, float* light, float* glow,
                                                 std::ptrdiff_t from, std::ptrdiff_t to)
{
    std::ptrdiff_t f = from;
    for (; f + 8 <= to; f += 8) {
        const __m256 shown = _mm256_add_ps(_mm256_mul_ps(_mm256_loadu_ps(prompt + f), _mm256_loadu_ps(light + f)),
                                           _mm256_mul_ps(_mm256_loadu_ps(kept + f), _mm256_loadu_ps(glow + f)));
        _mm256_storeu_ps(light + f, shown);
        _mm256_storeu_ps(glow + f, shown);
    }
    blend_scalar(prompt, kept, light, glow, f, to);
}

#endif
