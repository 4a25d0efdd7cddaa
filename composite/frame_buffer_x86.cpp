// The frame buffer's kernel for x86 vectors.
#include "composite/frame_buffer.h"

#include "foundation/processor_features.h"

#if X86_VECTORS

#include <immintrin.h>

// Five pixels (fifteen bytes) a step, read and written sixteen bytes at a
// time: the sixteenth byte, the next pixel's first, goes out as it came in
// and is written again by the next step, or by the plain loop after the
// last. No step reads or writes beyond the row.
AVX2_KERNEL int frame_buffer_kernels::swapRedAndBlue_avx2(const unsigned char* source, int pixels,
                                                          unsigned char* target)
{
    const __m128i order = _mm_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 15);
    int p = 0;
    for (; p + 6 <= pixels; p += 5) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(source + 3 * p));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + 3 * p), _mm_shuffle_epi8(bytes, order));
    }
    return p;
}

#else

int frame_buffer_kernels::swapRedAndBlue_avx2(const unsigned char*, int, unsigned char*) { return 0; }

#endif
