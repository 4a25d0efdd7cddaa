// The composer's kernels for x86 vectors: four or eight values in one SSE2
// or AVX2 register, every lane giving what the plain kernel gives.
#include "crt/picture_composer.h"

#if X86_VECTORS

#include <immintrin.h>

// The indexes four at a time through max and min, which give their second
// operand for a NaN and so hold it at 0 as the selects do.
void PictureComposer::encodingIndexes_sse2(const float* light, int count, std::int32_t* index)
{
    const __m128 steps = _mm_set1_ps(TransferTable::encodingSteps);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(TransferTable::encodingSize - 1);
    int i = 0;
    for (; i + 4 <= count; i += 4) {
        const __m128 held = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(light + i), steps), zero), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i), _mm_cvttps_epi32(held));
    }
    encodingIndexes_scalar(light + i, count - i, index + i);
}

// The same eight at a time.
AVX2_KERNEL void PictureComposer::encodingIndexes_avx2(const float* light, int count, std::int32_t* index)
{
    const __m256 steps = _mm256_set1_ps(TransferTable::encodingSteps);
    const __m256 zero = _mm256_setzero_ps();
    const __m256 top = _mm256_set1_ps(TransferTable::encodingSize - 1);
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256 held = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(light + i), steps), zero), top);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(index + i), _mm256_cvttps_epi32(held));
    }
    encodingIndexes_scalar(light + i, count - i, index + i);
}

// The linear values, eight codes gathered at a time.
AVX2_KERNEL void PictureComposer::decodeCodes_avx2(const float* decoding, const unsigned char* codes, int count,
                                                   float* light)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + i)));
        _mm256_storeu_ps(light + i, _mm256_i32gather_ps(decoding, index, 4));
    }
    decodeCodes_scalar(decoding, codes + i, count - i, light + i);
}

#endif
