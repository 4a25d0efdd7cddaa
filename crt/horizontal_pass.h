#pragma once
// The renderer's horizontal pass: resamples every scanline of the input
// image (one column per composite sample) onto the output's pixel columns
// with the horizontal beam profile. Red, green and blue sit at their own
// sub-pixel positions, -sep/3, 0 and +sep/3 output pixels from the pixel's
// position, and each output sample's weights are normalised to add up to 1.
// Built by the renderer's prepare from the kernel, the horizontal scale sx
// (output pixels per input column) and offset x0 (the input column of
// output pixel 0); run once per field on every row of the input image.
//
// The taps span the input columns c0 .. c1 - 1, which may start below 0;
// the input image holds input column c at pixel c - c0.
//
// For the run, the 3W floats of an output row are taken in groups of four
// (the last reaching into the row's padding). A group's channels follow the
// phase p = (4 x group) mod 3, and each of its taps reads the four input
// floats starting at channel p of one input column, so every lane meets its
// own channel; a lane whose sample has no tap there gets weight 0.

#include "crt/beam_kernel.h"
#include "crt/float_image.h"
#include "crt/pass_taps.h"
#include "foundation/processor_features.h"

#include <array>
#include <cstddef>
#include <vector>

class HorizontalPass
{
public:
    // Each channel's picture moves by shifts[c] input columns to the right
    // (a gun's misconvergence): its samples are taken that much further
    // left, with the same kernel, so a shift of part of a column is exact.
    using Shifts = std::array<float, 3>;
    void build(const BeamKernel& kernel, float support, int outputWidth, float scale, float offset, float separation,
               const Shifts& shifts = {});

    int firstColumn() const { return _firstColumn; }
    int endColumn() const { return _endColumn; }
    int outputWidth() const { return _outputWidth; }
    // The taps of channel c (0 red, 1 green, 2 blue) of output pixel x.
    PassTaps taps(int x, int channel) const;

    // Rows firstRow .. endRow - 1 of the input image to the same rows of
    // the output image (which has as many rows as the input), with the
    // kernel that build chose for the vector level.
    void run(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const;

    // The kernels of one vector level.
    struct Kernels
    {
        void (*run)(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow, int endRow);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    struct Span
    {
        int first;
        int count;
        std::size_t index;
    };

    void buildSampleTaps(const BeamKernel& kernel, float support, float scale, float offset, float separation,
                         const Shifts& shifts);
    void findWindow();
    void buildGroups();
    // The floats of a group, one per lane of a four-float vector.
    static constexpr int lanes = 4;

    // The kernels of the levels, one float, four floats and four floats of
    // two rows at a time; all give identical results.
    static void run_scalar(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow,
                           int endRow);
    static void run_sse2(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow,
                         int endRow);
    static void run_avx2(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow,
                         int endRow);
    static void runEightRows_avx2(const HorizontalPass& pass, const float* in, std::ptrdiff_t inStride, float* out,
                                  std::ptrdiff_t outStride);

    Kernels _kernels = kernelsFor(VectorLevel::scalar);
    int _outputWidth = 0;
    int _firstColumn = 0;
    int _endColumn = 0;
    // Per output sample (3 per pixel): its taps, first = input column.
    std::vector<Span> _samples;
    std::vector<float> _sampleWeights;
    // Per group of four output floats: first = the group's number, then its
    // taps.
    std::vector<Span> _groups;
    std::vector<int> _tapPositions; // float offset in the input row
    std::vector<float> _tapWeights; // four per tap, one per lane
};
