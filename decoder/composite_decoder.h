#pragma once
// The NTSC composite decoder: turns one line of composite samples into 8-bit
// RGB pixels. The driver creates it once (buffers and FFT plans), hands it the
// settings and lets it build its filters, then for every line gives it the
// burst measured after the previous line (setBurst) and the line's samples
// (decodeLine). Each line is cut into blocks of 512 samples, separated into
// luma and chroma in the frequency domain (optionally combed against the next
// lines first), demodulated against the burst and converted to RGB. Nothing
// carries over between blocks except the demodulation matrix; nothing is
// allocated per line.

#include "decoder/burst.h"
#include "decoder/decoder_settings.h"
#include "foundation/composite_signal.h"
#include "foundation/platform/fftw.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CompositeDecoder
{
public:
    static constexpr int blockSize = 512;      // samples per transform
    static constexpr int bins = blockSize / 2 + 1;
    static constexpr int pixelsPerBlock = 448; // decoded from block positions 32..479
    static constexpr int outputStart = 32;
    static constexpr int lineLength = composite::samplesPerLine;   // the comb's offset

    // Allocates the buffers and makes the three plans with FFTW's planner flags.
    explicit CompositeDecoder(unsigned plannerFlags);

    // Takes the picture controls; refuses settings the filters cannot be made from.
    void setParameters(const DecoderSettings& settings);
    void buildFilters();
    void setBurst(const BurstBins& burst);

    // Decodes the line that starts at `linePosition` of the sample window
    // into blocksPerLine() x 448 pixels of red, green and blue bytes; pixel x
    // comes from line sample 32 + x. Samples the decoding would read outside
    // the window (before it or beyond its end) read as 0.
    void decodeLine(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                    unsigned char* rgb);

    int blocksPerLine() const { return blocksPerLine_; }
    int combMode() const { return combMode_; }
    // Samples from the line start that one line's decoding reads.
    std::size_t lineReach() const;

    // The designed filters, for inspection.
    const std::array<float, bins>& lumaResponse() const { return lumaResponse_; }
    const std::array<Complex<float>, bins>& chromaAResponse() const { return chromaAResponse_; }
    const std::array<float, bins>& chromaBResponse() const { return chromaBResponse_; }

private:
    void fillBlock(const unsigned char* d);
    void decodeBlock(unsigned char* rgb);
    void filterChroma(float* buffer, bool delayed);
    void removeChroma();
    void filterLuma();
    void convertToRGB(unsigned char* rgb);

    // Parameters, all single precision.
    float hue_ = 0;
    float saturation_ = 0;  // s' = saturation / 100 x 256 / 130
    float contrast_ = 0;    // c' = contrast / 100 x 256 / 130
    float brightness_ = 0;  // b0
    float chromaBandwidth_ = 1;
    float lumaBandwidth_ = 1;
    float rollOff_ = 0;
    float lobes_ = 4;
    int combMode_ = 0;
    int blocksPerLine_ = 2;

    // Derived by buildFilters.
    float k2_ = 2.0f / blockSize;  // chroma scale
    float brightnessOffset_ = 0;   // bo
    std::array<float, bins> lumaResponse_{};
    std::array<Complex<float>, bins> chromaAResponse_{};
    std::array<float, bins> chromaBResponse_{};

    // Demodulation matrix: weights of filtered chroma A and B in each primary.
    float redA_ = 0, redB_ = 0, greenA_ = 0, greenB_ = 0, blueA_ = 0, blueB_ = 0;

    // FFTW buffers and plans.
    FFTWArray<float> composite_, chromaA_, chromaB_, spectrum_;
    FFTWPlan<float> forward512_, forward256_, inverse512_;

    // The chroma A response split into real and imaginary parts.
    std::array<float, bins> chromaARe_{};
    std::array<float, bins> chromaAIm_{};
    // One block's pixels, red, green and blue packed into a word each.
    std::array<std::uint32_t, pixelsPerBlock> packedPixels_{};

    // A line's samples padded with zeros, for lines that reach outside the window.
    std::vector<unsigned char> paddedLine_;
};
