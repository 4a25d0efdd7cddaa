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

#include "composite/block_kernels.h"
#include "composite/burst.h"
#include "composite/composite_signal.h"
#include "composite/decoder_settings.h"
#include "foundation/platform/fftw.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class CompositeDecoder
{
public:
    static constexpr int blockSize = 512; // samples per transform
    static constexpr int bins = blockSize / 2 + 1;
    static constexpr int pixelsPerBlock = 448; // decoded from block positions 32..479
    static constexpr int outputStart = 32;
    static constexpr int lineLength = composite::samplesPerLine; // the comb's offset

    // The three transforms one decoder runs, as plain data.
    struct Transforms
    {
        FFTWTransform forward512;
        FFTWTransform forward256;
        FFTWTransform inverse512;
    };

    // Allocates the buffers and makes the three plans with FFTW's planner flags.
    explicit CompositeDecoder(unsigned plannerFlags);
    // Allocates the buffers and runs the transforms of a decoder made
    // elsewhere (possibly on another thread), which must outlive this one.
    // Throws should the buffers not have the alignment they were planned with.
    explicit CompositeDecoder(const Transforms& transforms);

    // This decoder's transforms, for decoders on other threads.
    const Transforms& transforms() const { return _transforms; }

    // Takes the picture controls, which the program has checked (a zero
    // bandwidth gives all-zero filters, a comb mode other than 1, 2 or 3 none).
    void setParameters(const DecoderSettings& settings);
    void buildFilters();
    void setBurst(const BurstBins& burst);

    // Decodes the line that starts at `linePosition` of the sample window
    // into blocksPerLine() x 448 pixels of red, green and blue bytes; pixel x
    // comes from line sample 32 + x. Samples the decoding would read outside
    // the window (before it or beyond its end) read as 0.
    // With a luma/chroma pair's `chroma` at the window's positions (codes
    // centred on 128), the window holds luma alone: the chroma is taken from
    // its own samples and nothing is separated, so no luma reaches the
    // chroma and no chroma the luma. Chroma outside the window reads as 128.
    void decodeLine(std::span<const unsigned char> window, std::ptrdiff_t linePosition, unsigned char* rgb,
                    std::span<const unsigned char> chroma = {});
    // The same for the motion-adaptive comb (mode 3), given also the line
    // one frame earlier, at `frameBeforePosition` of `frameBefore`: the line
    // 525 lines before, whose middle line of three is the same picture line
    // with its subcarrier inverted. Without a frame before (an empty span),
    // as for the first frame, the line decodes with the three-line comb.
    void decodeLine(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                    std::span<const unsigned char> frameBefore, std::ptrdiff_t frameBeforePosition, unsigned char* rgb,
                    std::span<const unsigned char> chroma = {});

    int blocksPerLine() const { return _blocksPerLine; }
    int combMode() const { return _combMode; }
    // Samples from the line start that one line's decoding reads.
    std::size_t lineReach() const;

    // The designed filters, for inspection.
    const std::array<float, bins>& lumaResponse() const { return _lumaResponse; }
    const std::array<Complex<float>, bins>& chromaAResponse() const { return _chromaAResponse; }
    const std::array<float, bins>& chromaBResponse() const { return _chromaBResponse; }

private:
    const unsigned char* lineSamples(std::span<const unsigned char> window, std::ptrdiff_t linePosition,
                                     std::vector<unsigned char>& padded, unsigned char outside);
    void fillBlock(const unsigned char* d, const unsigned char* frameBefore);
    void fillPairBlock(const unsigned char* y, const unsigned char* c);
    void decodeBlock(unsigned char* rgb, bool separate);
    void filterChroma(float* buffer, bool delayed);
    void removeChroma();
    void filterLuma();
    void convertToRGB(unsigned char* rgb);

    // Parameters, all single precision.
    float _hue = 0;
    float _saturation = 0; // s' = saturation / 100 x 256 / 130
    float _contrast = 0; // c' = contrast / 100 x 256 / 130
    float _brightness = 0; // b0
    float _chromaBandwidth = 1;
    float _lumaBandwidth = 1;
    float _rollOff = 0;
    float _lobes = 4;
    int _combMode = 0;
    int _blocksPerLine = 2;

    // Derived by buildFilters.
    float _k2 = 2.0f / blockSize; // chroma scale
    float _brightnessOffset = 0; // bo
    std::array<float, bins> _lumaResponse{};
    std::array<Complex<float>, bins> _chromaAResponse{};
    std::array<float, bins> _chromaBResponse{};

    // Demodulation matrix: weights of filtered chroma A and B in each primary.
    float _redA = 0, _redB = 0, _greenA = 0, _greenB = 0, _blueA = 0, _blueB = 0;

    // The block loops of the vector level at the decoder's making.
    block_kernels::Kernels _kernels = block_kernels::kernelsFor(vectorLevel());

    void allocateBuffers();

    // FFTW buffers and plans (none when the transforms are another decoder's).
    FFTWArray<float> _composite, _chromaA, _chromaB, _spectrum;
    FFTWPlan<float> _forward512, _forward256, _inverse512;
    Transforms _transforms;

    // The chroma A response split into real and imaginary parts.
    std::array<float, bins> _chromaARe{};
    std::array<float, bins> _chromaAIm{};
    // The motion-adaptive comb's share of the three-line comb at each block
    // position, and whether the block being decoded was filled with it.
    std::array<float, blockSize> _moving{};
    bool _blended = false;
    // One block's pixels, red, green and blue packed into a word each.
    std::array<std::uint32_t, pixelsPerBlock> _packedPixels{};

    // A line's samples padded with zeros, for lines that reach outside the
    // window, and the same for the line one frame earlier.
    std::vector<unsigned char> _paddedLine;
    std::vector<unsigned char> _paddedChroma;
    std::vector<unsigned char> _paddedFrameBefore;
};
