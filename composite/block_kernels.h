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
// Samples either side of a block that the motion-adaptive comb reads.
inline constexpr int motionReach = 6;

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
    // two lines on. The two-line comb splits a line beside blanking by the
    // chroma band alone; the three-line comb weights the comb against each
    // neighbour of the middle line by how well it matches it. Both read only
    // the block's 512 samples of each line.
    void (*fillPlain)(const unsigned char* d, float* composite, float* a, float* b);
    void (*fillTwoLine)(const unsigned char* d, const unsigned char* d1, float* composite, float* a, float* b);
    void (*fillThreeLine)(const unsigned char* d, const unsigned char* d1, const unsigned char* d2, float* composite,
                          float* a, float* b);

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

    // The motion-adaptive comb: per sample a blend of the three-line comb's
    // chroma and that of the middle line against f1, the same line one frame
    // earlier (its subcarrier inverted), weighted by how much the luma
    // changed between the frames about the sample; `moving` gets the weight
    // of the three-line comb (0 still, 1 moving). The composite buffer gets
    // the middle line less the frame comb's chroma in its share: the rest
    // is removed by removeChromaWhereMoving. Reads d1 and f1 from 6 samples
    // before the block to 6 after.
    void (*fillThreeDimensional)(const unsigned char* d, const unsigned char* d1, const unsigned char* d2,
                                 const unsigned char* f1, float* composite, float* a, float* b, float* moving);
    // removeChroma in the share of each sample that `moving` gives.
    void (*removeChromaWhereMoving)(float* composite, const float* a, const float* b, float scale, const float* moving);

    // Y + offset plus the weighted chroma A and B for each primary,
    // truncated and clamped to 0..255 (below 0 or NaN gives 0), packed into
    // one word per pixel with red in the lowest byte.
    void (*packPixels)(const float* y, const float* a, const float* b, float offset, const Matrix& m,
                       std::uint32_t* packed);
};

// The copies of a vector level.
Kernels kernelsFor(VectorLevel level);

// Stores packed pixels as red, green, blue bytes.
void storePixels(const std::uint32_t* packed, unsigned char* rgb);

} // namespace block_kernels
