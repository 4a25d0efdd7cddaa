// The picture coder's kernels for x86 vectors.
#include "composite/picture_coder.h"

#include "composite/composite_signal.h"

#if X86_VECTORS

#include <cstdint>
#include <cstring>
#include <immintrin.h>

// Four pixels at a time in SSE2 lanes; every lane performs the scalar
// operations in the scalar order, each one correctly rounded. A group of
// four spans one subcarrier cycle, so the chroma weights are the same for
// every group. Returns the number of pixels coded.
int PictureCoder::encodeGroups_sse2(const unsigned char* pixel, int count, const float* chromaRed,
                                    const float* chromaGreen, const float* chromaBlue, unsigned char* output)
{
    // Unaligned loads, because the pointers start at the run's phase and not at a 16-byte
    // boundary.
    const __m128 weightRed = _mm_loadu_ps(chromaRed);
    const __m128 weightGreen = _mm_loadu_ps(chromaGreen);
    const __m128 weightBlue = _mm_loadu_ps(chromaBlue);
    const __m128 lumaRed = _mm_set1_ps(0.299f), lumaGreen = _mm_set1_ps(0.587f), lumaBlue = _mm_set1_ps(0.114f);
    // The bytes are divided by 255 and not multiplied by its reciprocal, which has no exact float
    // value and could round differently from the plain code's table.
    const __m128 byteScale = _mm_set1_ps(255.0f);
    const __m128 ireScale = _mm_set1_ps(composite::pictureIreSpan), ireOffset = _mm_set1_ps(composite::blackIre);
    // The offset lies just under 60.5, so that truncation rounds to nearest with exact halves
    // going down: black, 7.5 IRE, gives 10.5 + 60.49999 = 70.99999 and code 70, where 60.5 would
    // give 71. White, 100 IRE, gives code 200.
    const __m128d codeScale = _mm_set1_pd(1.4), codeOffset = _mm_set1_pd(60.49999);
    const __m128i zero = _mm_setzero_si128();
    // Up to three pixels are left over for the caller, which codes them in plain code.
    const int quads = count / 4;
    for (int quad = 0; quad < quads; ++quad, pixel += 12, output += 4) {
        // Twelve bytes r0 g0 b0 r1 | g1 b1 r2 g2 | b2 r3 g3 b3, read without
        // touching anything past them.
        std::int64_t first8;
        std::int32_t last4;
        // Copied through memcpy because the pixels have no alignment to rely on.
        std::memcpy(&first8, pixel, 8);
        std::memcpy(&last4, pixel + 8, 4);
        const __m128i bytes = _mm_unpacklo_epi64(_mm_cvtsi64_si128(first8), _mm_cvtsi32_si128(last4));
        // Interleaving with zero widens the bytes to 16 bits, and the next step to 32. Only the
        // lower half of high is used later, as the group ends at byte 11.
        const __m128i low = _mm_unpacklo_epi8(bytes, zero), high = _mm_unpackhi_epi8(bytes, zero);
        // Now p0 holds r0 g0 b0 r1, p1 holds g1 b1 r2 g2 and p2 holds b2 r3 g3 b3.
        const __m128 p0 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(low, zero)), byteScale);
        const __m128 p1 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpackhi_epi16(low, zero)), byteScale);
        const __m128 p2 = _mm_div_ps(_mm_cvtepi32_ps(_mm_unpacklo_epi16(high, zero)), byteScale);
        // The inner shuffles give r0 r1 r0 r1 and r2 r2 r3 r3; the outer one takes elements 0 and
        // 1 of the first and 0 and 2 of the second, which makes r0 r1 r2 r3.
        const __m128 red = _mm_shuffle_ps(_mm_shuffle_ps(p0, p0, _MM_SHUFFLE(3, 0, 3, 0)),
                                          _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(1, 1, 2, 2)), _MM_SHUFFLE(2, 0, 1, 0));
        // From g0 g0 g1 g1 and g2 g2 g3 g3, every second element.
        const __m128 green = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(0, 0, 1, 1)),
                                            _mm_shuffle_ps(p1, p2, _MM_SHUFFLE(2, 2, 3, 3)), _MM_SHUFFLE(2, 0, 2, 0));
        // From b0 b0 b1 b1 and b2 b3 b2 b3: elements 0 and 2, then 0 and 1.
        const __m128 blue = _mm_shuffle_ps(_mm_shuffle_ps(p0, p1, _MM_SHUFFLE(1, 1, 2, 2)),
                                           _mm_shuffle_ps(p2, p2, _MM_SHUFFLE(3, 0, 3, 0)), _MM_SHUFFLE(1, 0, 2, 0));
        // Multiplications and additions stay separate here and below. A fused multiply-add rounds
        // once instead of twice and could give another last bit than the scalar sum.
        const __m128 luma =
            _mm_add_ps(_mm_add_ps(_mm_mul_ps(lumaGreen, green), _mm_mul_ps(lumaRed, red)), _mm_mul_ps(lumaBlue, blue));
        const __m128 chroma = _mm_add_ps(_mm_add_ps(_mm_mul_ps(weightRed, red), _mm_mul_ps(weightGreen, green)),
                                         _mm_mul_ps(weightBlue, blue));
        const __m128 level = _mm_add_ps(_mm_mul_ps(_mm_add_ps(luma, chroma), ireScale), ireOffset);
        // The step to codes is done in double precision, two lanes to a register, so the four
        // levels are split in halves.
        const __m128d levelLow = _mm_cvtps_pd(level), levelHigh = _mm_cvtps_pd(_mm_movehl_ps(level, level));
        // Each conversion leaves its two codes in the lower half of its register; joining those
        // halves restores the pixel order.
        const __m128i codes =
            _mm_unpacklo_epi64(_mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(levelLow, codeScale), codeOffset)),
                               _mm_cvttpd_epi32(_mm_add_pd(_mm_mul_pd(levelHigh, codeScale), codeOffset)));
        // Both packs saturate, so a code outside 0 to 255 would end at the nearer limit and not
        // wrap around.
        const std::int32_t four = _mm_cvtsi128_si32(_mm_packus_epi16(_mm_packs_epi32(codes, codes), zero));
        std::memcpy(output, &four, 4);
    }
    return 4 * quads;
}

// Eight pixels at a time in AVX2 lanes, the same operations as encodeGroups_sse2.
AVX2_KERNEL int PictureCoder::encodeGroups_avx2(const unsigned char* pixel, int count, const float* chromaRed,
                                                const float* chromaGreen, const float* chromaBlue,
                                                unsigned char* output)
{
    // Eight weights are two subcarrier cycles. At phase 3 they are table elements 3 to 10.
    const __m256 weightRed = _mm256_loadu_ps(chromaRed);
    const __m256 weightGreen = _mm256_loadu_ps(chromaGreen);
    const __m256 weightBlue = _mm256_loadu_ps(chromaBlue);
    const __m256 lumaRed = _mm256_set1_ps(0.299f), lumaGreen = _mm256_set1_ps(0.587f),
                 lumaBlue = _mm256_set1_ps(0.114f);
    const __m256 byteScale = _mm256_set1_ps(255.0f);
    const __m256 ireScale = _mm256_set1_ps(composite::pictureIreSpan), ireOffset = _mm256_set1_ps(composite::blackIre);
    const __m256d codeScale = _mm256_set1_pd(1.4), codeOffset = _mm256_set1_pd(60.49999);
    // The low lane holds bytes 0..15 of the group (pixels 0..3 at 0..11), the
    // high lane bytes 8..23 (pixels 4..7 at 4..15); each channel's bytes go
    // to the low byte of a 32-bit element.
    constexpr char z = char(0x80);
    // A shuffle index with its top bit set writes a zero byte, so each colour byte becomes a whole
    // 32-bit number without a separate widening step. Indices count within their own 16-byte lane:
    // pixel 4's red is byte 12 of the group and so byte 4 of the high lane.
    const __m256i takeRed = _mm256_setr_epi8(0, z, z, z, 3, z, z, z, 6, z, z, z, 9, z, z, z, //
                                             4, z, z, z, 7, z, z, z, 10, z, z, z, 13, z, z, z);
    const __m256i takeGreen = _mm256_setr_epi8(1, z, z, z, 4, z, z, z, 7, z, z, z, 10, z, z, z, //
                                               5, z, z, z, 8, z, z, z, 11, z, z, z, 14, z, z, z);
    const __m256i takeBlue = _mm256_setr_epi8(2, z, z, z, 5, z, z, z, 8, z, z, z, 11, z, z, z, //
                                              6, z, z, z, 9, z, z, z, 12, z, z, z, 15, z, z, z);
    const int octets = count / 8;
    for (int octet = 0; octet < octets; ++octet, pixel += 24, output += 8) {
        // The second load starts at byte 8 and not at pixel 4's byte 12, so that it ends with the
        // group's byte 23. From byte 12 it would read four bytes past the group, which at the end
        // of a run lie outside it.
        const __m256i bytes =
            _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel))),
                                    _mm_loadu_si128(reinterpret_cast<const __m128i*>(pixel + 8)), 1);
        const __m256 red = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, takeRed)), byteScale);
        const __m256 green = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, takeGreen)), byteScale);
        const __m256 blue = _mm256_div_ps(_mm256_cvtepi32_ps(_mm256_shuffle_epi8(bytes, takeBlue)), byteScale);
        const __m256 luma = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(lumaGreen, green), _mm256_mul_ps(lumaRed, red)),
                                          _mm256_mul_ps(lumaBlue, blue));
        const __m256 chroma =
            _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(weightRed, red), _mm256_mul_ps(weightGreen, green)),
                          _mm256_mul_ps(weightBlue, blue));
        const __m256 level = _mm256_add_ps(_mm256_mul_ps(_mm256_add_ps(luma, chroma), ireScale), ireOffset);
        const __m256d levelLow = _mm256_cvtps_pd(_mm256_castps256_ps128(level));
        const __m256d levelHigh = _mm256_cvtps_pd(_mm256_extractf128_ps(level, 1));
        const __m128i codesLow = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(levelLow, codeScale), codeOffset));
        const __m128i codesHigh = _mm256_cvttpd_epi32(_mm256_add_pd(_mm256_mul_pd(levelHigh, codeScale), codeOffset));
        // The 128-bit pack keeps pixels 0 to 7 in order; a 256-bit pack works within each lane and
        // would need a reordering after it.
        const __m128i words = _mm_packs_epi32(codesLow, codesHigh);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(output), _mm_packus_epi16(words, words));
    }
    // A multiple of 8 keeps the phase for the plain code as well: of 13 pixels, 8 are coded here
    // and 5 there.
    return 8 * octets;
}

#endif
