// The Ut Video encoder's kernels for AVX2: 32 pixels predicted at a time
// in vectors, and the code writer's loops compiled with the BMI2 shifts.
#include "media/ut_video_kernels.h"

#if X86_VECTORS

#include <algorithm>
#include <immintrin.h>

namespace ut_video_kernels {

namespace {

// A pshufb mask for each 16-byte third of 16 pixels' bytes, taking the
// bytes of one channel from that third into pixel order (0x80 elsewhere),
// the same in both lanes.
struct ChannelMasks
{
    alignas(16) unsigned char third[3][16];
};

constexpr ChannelMasks channelMasks(int channel)
{
    ChannelMasks masks{};
    for (int t = 0; t < 3; ++t)
        for (int j = 0; j < 16; ++j) {
            const int at = 3 * j + channel - 16 * t;
            masks.third[t][j] = at >= 0 && at < 16 ? static_cast<unsigned char>(at) : 0x80;
        }
    return masks;
}

constexpr ChannelMasks blueMasks = channelMasks(0), greenMasks = channelMasks(1), redMasks = channelMasks(2);

// 16 bytes into the low lane and the 16 bytes 48 further on into the high
// lane: the low lane works on pixels 0..15 of a block, the high lane on
// pixels 16..31, each on a third of its pixels' bytes.
AVX2_KERNEL inline __m256i loadLanes(const unsigned char* low)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48)), 1);
}

AVX2_KERNEL inline __m256i shuffled(__m256i bytes, const unsigned char (&mask)[16])
{
    return _mm256_shuffle_epi8(bytes,
                               _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask))));
}

AVX2_KERNEL inline __m256i channel(const ChannelMasks& masks, __m256i a, __m256i b, __m256i c)
{
    return _mm256_or_si256(_mm256_or_si256(shuffled(a, masks.third[0]), shuffled(b, masks.third[1])),
                           shuffled(c, masks.third[2]));
}

// 32 pixels at a time: the bytes differenced as they come, then sorted into
// the channels. The last block is moved back to end at the row's end,
// predicting some pixels twice; a row of fewer than 33 pixels is left to the
// plain loop.
AVX2_KERNEL void predictRow_avx2(const unsigned char* in, int width, unsigned char* green, unsigned char* blue,
                                 unsigned char* red)
{
    constexpr int block = 32;
    if (width - 1 < block) {
        predictRowLoop(in, 1, width, green, blue, red);
        return;
    }
    for (int x = 1;; x = std::min(x + block, width - block)) {
        const unsigned char* p = in + 3 * x;
        const __m256i a = _mm256_sub_epi8(loadLanes(p), loadLanes(p - 3));
        const __m256i b = _mm256_sub_epi8(loadLanes(p + 16), loadLanes(p + 13));
        const __m256i c = _mm256_sub_epi8(loadLanes(p + 32), loadLanes(p + 29));
        const __m256i g = channel(greenMasks, a, b, c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(green + x), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blue + x), _mm256_sub_epi8(channel(blueMasks, a, b, c), g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(red + x), _mm256_sub_epi8(channel(redMasks, a, b, c), g));
        if (x == width - block)
            break;
    }
}

template <int group>
AVX2_KERNEL unsigned char* writeCodes_avx2(const unsigned char* symbols, std::size_t count, const CodeTable& codes,
                                           unsigned char* out)
{
    return writeCodesLoop<group>(symbols, count, codes, out);
}

} // namespace

const Kernels kernels_avx2{predictRow_avx2,
                           {writeCodes_avx2<5>, writeCodes_avx2<6>, writeCodes_avx2<8>, writeCodes_avx2<10>,
                            writeCodes_avx2<12>, writeCodes_avx2<16>}};

} // namespace ut_video_kernels

#endif
