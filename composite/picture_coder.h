#pragma once
// Codes the picture samples of a composite signal: each sample is one pixel's
// luma plus its I or Q value at the sample's subcarrier phase. level() is the
// definition of one sample; encode() codes a run of consecutive pixels of one
// row with exactly the same arithmetic, in vector lanes where the processor
// has them (the choice of lanes never changes a byte). Owned by the
// CompositeEncoder, which hands it one run per picture line.

#include <array>

class PictureCoder
{
public:
    enum class Lanes { scalar, sse2, avx2 };

    static bool available(Lanes lanes);
    static Lanes fastest();

    explicit PictureCoder(Lanes lanes = fastest());

    Lanes lanes() const { return _lanes; }

    // The level in IRE of a pixel at subcarrier phase n (0..3): black is
    // 7.5 IRE, white 103 IRE.
    static float level(unsigned char red, unsigned char green, unsigned char blue, int n);

    // Codes count pixels (red, green, blue bytes) whose first sample has
    // subcarrier phase `phase`; count is at most 768.
    void encode(const unsigned char* pixels, int count, int phase, unsigned char* output) const;

private:
    void encodeScalar(const unsigned char* pixels, int count, int phase, unsigned char* output) const;

    Lanes _lanes;
    // A pixel byte divided by 255.
    std::array<float, 256> _unitLevel;
    // Chroma weights of red, green and blue for a run starting at phase 0,
    // repeating every 4 samples; a run starting at phase n reads from element
    // n on.
    std::array<std::array<float, 768 + 8>, 3> _chromaWeights;
};
