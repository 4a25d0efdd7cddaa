#pragma once
// The loops of the block kernels, written once, and the copies of them that
// each target compiles: plain functions that the compiler vectorises for
// the target's registers. Included only by block_kernels.cpp (the plain
// copy) and block_kernels_x86.cpp (the AVX2 copy); each file keeps its own
// copy of the loops, inlined into its kernels.

#include "composite/block_kernels.h"

#include <cstdint>

namespace block_kernels {

// The AVX2 copy, where x86 vectors are compiled.
extern const Kernels kernels_avx2;

namespace {

constexpr int cycles = blockSize / 4; // subcarrier cycles of 4 samples per block

// The motion-adaptive comb's thresholds, in codes (1.4 per IRE) of luma
// change between frames: below about 1.5 IRE, the rounding of two codes, a
// sample counts as still; from about 6 IRE on it counts as moving.
constexpr float stillBelow = 2.0f;
constexpr float movingFrom = 8.0f;
// Samples either side over which a change counts: a moving edge spoils the
// frame comb's chroma as far as the chroma low-pass's main lobe reaches.
constexpr int motionSpread = 4;
static_assert(motionSpread + 2 == motionReach);

// How far line x is from the middle line m about sample l: the difference
// of their luma (weighted 1, 2, 2, 2, 1, which is blind to the subcarrier)
// and what their sum keeps of the subcarrier (the two chromas are inverted
// against each other, so a matching chroma sums to nothing). The luma's own
// detail near the subcarrier counts in the sum too, alike for both
// neighbours where they carry the same.
inline int lineMismatch(const unsigned char* __restrict x, const unsigned char* __restrict m, int l)
{
    const int luma = (m[l - 2] - x[l - 2]) + 2 * ((m[l - 1] - x[l - 1]) + (m[l] - x[l]) + (m[l + 1] - x[l + 1]))
        + (m[l + 2] - x[l + 2]);
    const int inPhase = (m[l] + x[l]) - (m[l + 2] + x[l + 2]);
    const int quadrature = (m[l + 1] + x[l + 1]) - (m[l - 1] + x[l - 1]);
    return (luma < 0 ? -luma : luma) / 4 + (inPhase < 0 ? -inPhase : inPhase)
        + (quadrature < 0 ? -quadrature : quadrature);
}

// The picture never lies below black (code 70), blanking lies at code 60:
// the share of blanking in line x about sample j, by its luma: 0 from 4
// codes below black on, 1 from 4 codes above blanking down.
constexpr int blankingAbove = 64;
constexpr int pictureFrom = 66;
// Eight times the luma of line x about sample j: weighted 1, 2, 2, 2, 1, which
// is blind to the subcarrier and to twice it. Taken inside the block, so
// near its ends it is that of the sample two from the end.
inline int lumaAbout(const unsigned char* __restrict x, int j)
{
    const int l = j < 2 ? 2 : (j > blockSize - 3 ? blockSize - 3 : j);
    return x[l - 2] + 2 * (x[l - 1] + x[l] + x[l + 1]) + x[l + 2];
}

// The largest share over two samples either side, so that the comb stays
// clear of the step where a line turns from picture to blanking.
inline float blankingShare(const unsigned char* __restrict x, int j)
{
    int darkest = lumaAbout(x, j - 2);
    for (int i = j - 1; i <= j + 2; ++i) {
        const int luma = lumaAbout(x, i);
        darkest = luma < darkest ? luma : darkest;
    }
    const float share = static_cast<float>(8 * pictureFrom - darkest) * (1.0f / (8 * (pictureFrom - blankingAbove)));
    return share < 0.0f ? 0.0f : (share > 1.0f ? 1.0f : share);
}

// The middle line's chroma at sample j, four times over, combed against
// the neighbour lines in the measure that each matches it: both alike give
// the three-line comb 2 d1 - d - d2, one alone the two-line comb against
// it, so that a change of colour from one line to the next is not mixed
// into the line beside it. The measure is taken inside the block, so near
// its ends it is that of the sample two from the end.
inline float lineCombChroma(const unsigned char* __restrict d, const unsigned char* __restrict d1,
                            const unsigned char* __restrict d2, int j)
{
    const int l = j < 2 ? 2 : (j > blockSize - 3 ? blockSize - 3 : j);
    const auto above = static_cast<float>(lineMismatch(d, d1, l));
    const auto below = static_cast<float>(lineMismatch(d2, d1, l));
    const float total = above + below;
    const float weightAbove = total > 0.0f ? below / total : 0.5f;
    const auto combAbove = static_cast<float>(2 * (d1[j] - d[j]));
    const auto combBelow = static_cast<float>(2 * (d1[j] - d2[j]));
    return combBelow + weightAbove * (combAbove - combBelow);
}

// Truncates toward zero and clamps to a byte; below 0 or NaN gives 0.
// (Clamping first and truncating after gives the same byte, without branches.)
inline std::uint32_t toByte(float value)
{
    const float low = value > 0.0f ? value : 0.0f;
    const float clamped = low < 255.0f ? low : 255.0f;
    return static_cast<std::uint32_t>(static_cast<int>(clamped));
}

// c[4k..4k+3] into A (2k, 2k + 1) and B (2k, 2k + 1).
template <typename Chroma> inline void splitChroma(int k, const Chroma c[4], float* __restrict a, float* __restrict b)
{
    a[2 * k] = static_cast<float>(-c[1]);
    a[2 * k + 1] = static_cast<float>(c[3]);
    b[2 * k] = static_cast<float>(c[0]);
    b[2 * k + 1] = static_cast<float>(-c[2]);
}

// The loops, written once; each copy below inlines them.
[[gnu::always_inline]] inline void fillPlainLoop(const unsigned char* __restrict d, float* __restrict composite,
                                                 float* __restrict a, float* __restrict b)
{
    for (int j = 0; j < blockSize; ++j)
        composite[j] = static_cast<float>(d[j]);
    for (int k = 0; k < cycles; ++k) {
        const int c[4] = {d[4 * k], d[4 * k + 1], d[4 * k + 2], d[4 * k + 3]};
        splitChroma(k, c, a, b);
    }
}

[[gnu::always_inline]] inline void fillTwoLineLoop(const unsigned char* __restrict d,
                                                   const unsigned char* __restrict d1, float* __restrict composite,
                                                   float* __restrict a, float* __restrict b)
{
    float chroma[blockSize];
    for (int j = 0; j < blockSize; ++j) {
        composite[j] = static_cast<float>(2 * d[j]);
        // Against blanking (a half line, or the lines beyond the picture)
        // the comb would halve the chroma; there the line's chroma is split
        // off by the chroma band alone, from the line less its luma, so that
        // the chroma signal does not step by the luma where the comb ends.
        const auto comb = static_cast<float>(d[j] - d1[j]);
        const float blank = blankingShare(d1, j);
        const auto own = static_cast<float>(8 * d[j] - lumaAbout(d, j)) * 0.25f;
        chroma[j] = comb + blank * (own - comb);
    }
    for (int k = 0; k < cycles; ++k)
        splitChroma(k, chroma + 4 * k, a, b);
}

[[gnu::always_inline]] inline void fillThreeLineLoop(const unsigned char* __restrict d,
                                                     const unsigned char* __restrict d1,
                                                     const unsigned char* __restrict d2, float* __restrict composite,
                                                     float* __restrict a, float* __restrict b)
{
    // The middle line carries the luma.
    float chroma[blockSize];
    for (int j = 0; j < blockSize; ++j) {
        composite[j] = static_cast<float>(4 * d1[j]);
        chroma[j] = lineCombChroma(d, d1, d2, j);
    }
    for (int k = 0; k < cycles; ++k)
        splitChroma(k, chroma + 4 * k, a, b);
}

[[gnu::always_inline]] inline void fillThreeDimensionalLoop(const unsigned char* __restrict d,
                                                            const unsigned char* __restrict d1,
                                                            const unsigned char* __restrict d2,
                                                            const unsigned char* __restrict f1,
                                                            float* __restrict composite, float* __restrict a,
                                                            float* __restrict b, float* __restrict moving)
{
    // The luma change about each sample from motionSpread before the block
    // to motionSpread after it: the frame difference weighted 1, 2, 2, 2, 1,
    // which has zeros at the subcarrier and at twice it, so that a still
    // picture's chroma (inverted from frame to frame) leaves nothing.
    constexpr int span = blockSize + 2 * motionSpread;
    float change[span];
    for (int i = 0; i < span; ++i) {
        const int j = i - motionSpread;
        const int sum = (d1[j - 2] - f1[j - 2]) + 2 * (d1[j - 1] - f1[j - 1]) + 2 * (d1[j] - f1[j])
            + 2 * (d1[j + 1] - f1[j + 1]) + (d1[j + 2] - f1[j + 2]);
        const auto value = static_cast<float>(sum) * 0.125f;
        change[i] = value < 0.0f ? -value : value;
    }
    float chroma[blockSize];
    for (int j = 0; j < blockSize; ++j) {
        float motion = change[j];
        for (int i = 1; i <= 2 * motionSpread; ++i)
            motion = change[j + i] > motion ? change[j + i] : motion;
        const float over = (motion - stillBelow) * (1.0f / (movingFrom - stillBelow));
        const float weight = over < 0.0f ? 0.0f : (over > 1.0f ? 1.0f : over);
        // Both at the three-line comb's scale: four times the chroma.
        const float spatial = lineCombChroma(d, d1, d2, j);
        const auto temporal = static_cast<float>(2 * (d1[j] - f1[j]));
        chroma[j] = temporal + weight * (spatial - temporal);
        // Where the picture stands still the frame comb's chroma is the
        // chroma itself, at every frequency: it leaves the luma whole
        // (twice the sum of the two frames) rather than what the chroma
        // low-pass passes, which would leave the chroma's sidebands
        // beyond it in the luma.
        composite[j] = static_cast<float>(4 * d1[j]) - (1.0f - weight) * temporal;
        moving[j] = weight;
    }
    for (int k = 0; k < cycles; ++k)
        splitChroma(k, chroma + 4 * k, a, b);
}

[[gnu::always_inline]] inline void removeChromaWhereMovingLoop(float* __restrict composite, const float* __restrict a,
                                                               const float* __restrict b, float scale,
                                                               const float* __restrict moving)
{
    for (int i = 0; i < blockSize; i += 4) {
        composite[i] -= moving[i] * (b[i] * scale);
        composite[i + 1] += moving[i + 1] * (a[i + 1] * scale);
        composite[i + 2] += moving[i + 2] * (b[i + 2] * scale);
        composite[i + 3] -= moving[i + 3] * (a[i + 3] * scale);
    }
}

[[gnu::always_inline]] inline void extendAndFilterLoop(float* __restrict spectrum, const float* __restrict responseRe,
                                                       const float* __restrict responseIm)
{
    // Bin 129 + i is the conjugate of bin 127 - i, taken before the lower
    // bins are filtered in place.
    const float* __restrict const lower = spectrum;
    float* __restrict const upper = spectrum + 2 * 129;
    for (int i = 0; i < 128; ++i) {
        const int j = 129 + i;
        const float re = lower[2 * (127 - i)];
        const float im = -lower[2 * (127 - i) + 1];
        upper[2 * i] = re * responseRe[j] - im * responseIm[j];
        upper[2 * i + 1] = re * responseIm[j] + im * responseRe[j];
    }
    for (int j = 0; j <= 128; ++j) {
        const float re = spectrum[2 * j];
        const float im = spectrum[2 * j + 1];
        spectrum[2 * j] = re * responseRe[j] - im * responseIm[j];
        spectrum[2 * j + 1] = re * responseIm[j] + im * responseRe[j];
    }
}

[[gnu::always_inline]] inline void extendAndFilterRealLoop(float* __restrict spectrum, const float* __restrict response)
{
    const float* __restrict const lower = spectrum;
    float* __restrict const upper = spectrum + 2 * 129;
    for (int i = 0; i < 128; ++i) {
        const int j = 129 + i;
        upper[2 * i] = lower[2 * (127 - i)] * response[j];
        upper[2 * i + 1] = -lower[2 * (127 - i) + 1] * response[j];
    }
    for (int j = 0; j <= 128; ++j) {
        spectrum[2 * j] *= response[j];
        spectrum[2 * j + 1] *= response[j];
    }
}

[[gnu::always_inline]] inline void filterLoop(float* __restrict spectrum, const float* __restrict response)
{
    for (int j = 0; j < bins; ++j) {
        spectrum[2 * j] *= response[j];
        spectrum[2 * j + 1] *= response[j];
    }
}

[[gnu::always_inline]] inline void removeChromaLoop(float* __restrict composite, const float* __restrict a,
                                                    const float* __restrict b, float scale)
{
    for (int i = 0; i < blockSize; i += 4) {
        composite[i] -= b[i] * scale;
        composite[i + 1] += a[i + 1] * scale;
        composite[i + 2] += b[i + 2] * scale;
        composite[i + 3] -= a[i + 3] * scale;
    }
}

[[gnu::always_inline]] inline void packPixelsLoop(const float* __restrict y, const float* __restrict a,
                                                  const float* __restrict b, float offset, const Matrix& matrix,
                                                  std::uint32_t* __restrict packed)
{
    const Matrix m = matrix;
    for (int i = 0; i < pixels; ++i) {
        const float luma = y[i] + offset;
        const std::uint32_t red = toByte(m.redA * a[i] + luma + m.redB * b[i]);
        const std::uint32_t green = toByte(m.greenA * a[i] + luma + m.greenB * b[i]);
        const std::uint32_t blue = toByte(m.blueA * a[i] + luma + m.blueB * b[i]);
        packed[i] = red | green << 8 | blue << 16;
    }
}

// A copy of every loop for one target: plain functions the compiler
// vectorises for that target's registers.
#define BLOCK_KERNEL_COPIES(TARGET, SUFFIX)                                                                            \
    TARGET void fillPlain##SUFFIX(const unsigned char* __restrict d, float* __restrict composite, float* __restrict a, \
                                  float* __restrict b)                                                                 \
    {                                                                                                                  \
        fillPlainLoop(d, composite, a, b);                                                                             \
    }                                                                                                                  \
    TARGET void fillTwoLine##SUFFIX(const unsigned char* __restrict d, const unsigned char* __restrict d1,             \
                                    float* __restrict composite, float* __restrict a, float* __restrict b)             \
    {                                                                                                                  \
        fillTwoLineLoop(d, d1, composite, a, b);                                                                       \
    }                                                                                                                  \
    TARGET void fillThreeLine##SUFFIX(const unsigned char* __restrict d, const unsigned char* __restrict d1,           \
                                      const unsigned char* __restrict d2, float* __restrict composite,                 \
                                      float* __restrict a, float* __restrict b)                                        \
    {                                                                                                                  \
        fillThreeLineLoop(d, d1, d2, composite, a, b);                                                                 \
    }                                                                                                                  \
    TARGET void fillThreeDimensional##SUFFIX(const unsigned char* __restrict d, const unsigned char* __restrict d1,    \
                                             const unsigned char* __restrict d2, const unsigned char* __restrict f1,   \
                                             float* __restrict composite, float* __restrict a, float* __restrict b,    \
                                             float* __restrict moving)                                                 \
    {                                                                                                                  \
        fillThreeDimensionalLoop(d, d1, d2, f1, composite, a, b, moving);                                              \
    }                                                                                                                  \
    TARGET void removeChromaWhereMoving##SUFFIX(float* __restrict composite, const float* __restrict a,                \
                                                const float* __restrict b, float scale,                                \
                                                const float* __restrict moving)                                        \
    {                                                                                                                  \
        removeChromaWhereMovingLoop(composite, a, b, scale, moving);                                                   \
    }                                                                                                                  \
    TARGET void extendAndFilter##SUFFIX(float* __restrict spectrum, const float* __restrict responseRe,                \
                                        const float* __restrict responseIm)                                            \
    {                                                                                                                  \
        extendAndFilterLoop(spectrum, responseRe, responseIm);                                                         \
    }                                                                                                                  \
    TARGET void extendAndFilterReal##SUFFIX(float* __restrict spectrum, const float* __restrict response)              \
    {                                                                                                                  \
        extendAndFilterRealLoop(spectrum, response);                                                                   \
    }                                                                                                                  \
    TARGET void filter##SUFFIX(float* __restrict spectrum, const float* __restrict response)                           \
    {                                                                                                                  \
        filterLoop(spectrum, response);                                                                                \
    }                                                                                                                  \
    TARGET void removeChroma##SUFFIX(float* __restrict composite, const float* __restrict a,                           \
                                     const float* __restrict b, float scale)                                           \
    {                                                                                                                  \
        removeChromaLoop(composite, a, b, scale);                                                                      \
    }                                                                                                                  \
    TARGET void packPixels##SUFFIX(const float* __restrict y, const float* __restrict a, const float* __restrict b,    \
                                   float offset, const Matrix& matrix, std::uint32_t* __restrict packed)               \
    {                                                                                                                  \
        packPixelsLoop(y, a, b, offset, matrix, packed);                                                               \
    }                                                                                                                  \
    constexpr Kernels copies##SUFFIX{                                                                                  \
        fillPlain##SUFFIX,       fillTwoLine##SUFFIX,          fillThreeLine##SUFFIX,                                  \
        extendAndFilter##SUFFIX, extendAndFilterReal##SUFFIX,  filter##SUFFIX,                                         \
        removeChroma##SUFFIX,    fillThreeDimensional##SUFFIX, removeChromaWhereMoving##SUFFIX,                        \
        packPixels##SUFFIX};

} // namespace

} // namespace block_kernels
