#pragma once
// Codes the picture samples of a composite signal: each sample is one pixel's
// luma plus its I or Q value at the sample's subcarrier phase. level() is the
// definition of one sample; encode() codes a run of consecutive pixels of one
// row with exactly the same arithmetic, in the vector lanes of the vector
// level at its making (the level never changes a byte). Owned by the
// CompositeEncoder, which hands it one run per picture line.

#include "foundation/processor_features.h"

#include <array>

class PictureCoder
{
public:
    PictureCoder();

    // The level in IRE of a pixel at subcarrier phase n (0..3): black is
    // 7.5 IRE, white 100 IRE (composite::blackIre, composite::whiteIre).
    static float level(unsigned char red, unsigned char green, unsigned char blue, int n);

    // Codes count pixels (red, green, blue bytes) whose first sample has
    // subcarrier phase `phase`; count is at most 768.
    void encode(const unsigned char* pixels, int count, int phase, unsigned char* output) const;

    // The kernels of one vector level: the whole groups of pixels of a run
    // coded in vector lanes, returning how many were coded (a multiple of 4;
    // none at the scalar level, which leaves the run to the plain code).
    struct Kernels
    {
        int (*encodeGroups)(const unsigned char* pixels, int count, const float* chromaRed, const float* chromaGreen,
                            const float* chromaBlue, unsigned char* output);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    void encodeScalar(const unsigned char* pixels, int count, int phase, unsigned char* output) const;

    static int encodeGroups_scalar(const unsigned char* pixels, int count, const float* chromaRed,
                                   const float* chromaGreen, const float* chromaBlue, unsigned char* output);
    static int encodeGroups_sse2(const unsigned char* pixels, int count, const float* chromaRed,
                                 const float* chromaGreen, const float* chromaBlue, unsigned char* output);
    static int encodeGroups_avx2(const unsigned char* pixels, int count, const float* chromaRed,
                                 const float* chromaGreen, const float* chromaBlue, unsigned char* output);

    Kernels _kernels;
    // A pixel byte divided by 255.
    std::array<float, 256> _unitLevel;
    // Chroma weights of red, green and blue for a run starting at phase 0,
    // repeating every 4 samples; a run starting at phase n reads from element
    // n on.
    std::array<std::array<float, 768 + 8>, 3> _chromaWeights;
};
