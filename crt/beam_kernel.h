#pragma once
// The beam profile of one resampling pass: maps a distance in input units
// (columns for the horizontal pass, scanlines for the vertical one) to the
// light that an input sample at that distance gives an output sample. It is
// made from the profile number, the pass's scale a (output pixels per input
// unit), the beam width b (the scanline width vertically, 1 horizontally)
// and the pass's roll-off, whose sinc is the window of every profile.
//
// Profiles: 0 a rectangle of width b band-limited to the output resolution,
// 1 a band-limited triangle of half-width b/2, 2 an ellipse of width b,
// 3 a Gaussian of 1/e² width b, 4 a sinc beam of width b, any other value
// the window alone (a box when the roll-off is 0).
//
// A kernel value is a pair: the weight (first) and the weight used for
// normalising (second); every profile gives the same value in both.

#include "foundation/tuple.h"

#include <cstdint>
#include <unordered_map>

class BeamKernel
{
public:
    BeamKernel(int profile, float scale, float width, float rollOff);

    Tuple<float, float> operator()(float x) const;

    // Distance beyond which taps are never evaluated. lobes is the pass's
    // lobe count.
    static float supportRadius(int profile, float scale, float width, float lobes);

private:
    float profileValue(float x) const;

    int _profile;
    float _scale;
    float _width;
    float _rollOff;
};

// A kernel's values remembered by distance, for a pass's build, which asks
// for the same few distances many times over (the output grid repeats
// against the input one) and would spend most of its time in the profile's
// sine integrals. Local to one build: it is not shared between threads.
class BeamKernelValues
{
public:
    explicit BeamKernelValues(const BeamKernel& kernel) : _kernel(kernel) {}

    Tuple<float, float> operator()(float x);

private:
    const BeamKernel& _kernel;
    std::unordered_map<std::uint32_t, Tuple<float, float>> _values; // by the distance's bits
};
