#pragma once
// The per-block loops of the composite decoder, kept apart as plain
// functions over raw buffers so that the compiler can vectorise them. Each
// is compiled once for the baseline and once for eight-float vectors; the
// decoder takes the copies of the vector level from kernelsFor when it
// is made, and every copy computes the same single-precision operations. A
// block is 512 samples; a spectrum is 257 complex bins stored as (re, im)
// float pairs.

#include "foundation/processor_features.h"

#include <cstdint>

namespace block_kernels {

inline constexpr int blockSize = 512;
inline constexpr int bins = blockSize / 2 + 1;
inline constexpr int pixels = 448;

struct Matrix
{
    float redA, redB, greenA, greenB, blueA, blueB;
};

struct Kernels
{
    // Block filling: the composite buffer gets the luma-carrying samples
    // (scaled by the comb), A the chroma signal's phase-1 and phase-3
    // samples and B its phase-0 and phase-2 samples, each with the sign that
    // undoes the subcarrier's alternation. d1 and d2 are the samples one and
    // two lines on.
    void (*fillPlain)(const unsigned char* d, float* composite, float* a, float* b);
    void (*fillTwoLine)(const unsigned char* d, const unsigned char* d1, float* composite, float* a, float* b);
    void (*fillThreeLine)(
        const unsigned char* d, const unsigned char* d1, const unsigned char* d2, float* composite, float* a, float* b);

    // Extends the spectrum of 256 chroma samples (bins 0..128) to the 257
    // bins of the same samples interleaved with zeros, then multiplies every
    // bin by the complex response (re, im) or the real one.
    void (*extendAndFilter)(float* spectrum, const float* responseRe, const float* responseIm);
    void (*extendAndFilterReal)(float* spectrum, const float* response);

    // Multiplies every bin by a real response.
    void (*filter)(float* spectrum, const float* response);

    // Subtracts the filtered chroma, re-modulated, from the composite
    // samples.
    void (*removeChroma)(float* composite, const float* a, const float* b, float scale);

    // Y + offset plus the weighted chroma A and B for each primary,
    // truncated and clamped to 0..255 (below 0 or NaN gives 0), packed into
    // one word per pixel with red in the lowest byte.
    void (*packPixels)(
        const float* y, const float* a, const float* b, float offset, const Matrix& m, std::uint32_t* packed);
};

// The copies of a vector level.
Kernels kernelsFor(VectorLevel level);

// Stores packed pixels as red, green, blue bytes.
void storePixels(const std::uint32_t* packed, unsigned char* rgb);

} // namespace block_kernels
