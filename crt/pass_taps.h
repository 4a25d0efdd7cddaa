#pragma once
// What the two resampling passes share: the taps of one output sample and
// the index arithmetic of their input positions.

#include <cmath>
#include <span>

// The taps of one output sample: input positions first, first + 1, ... with
// one weight each.
struct PassTaps
{
    int first = 0;
    std::span<const float> weights;
};

// Rounds down as the tap ranges need it: truncation for v >= 0, otherwise
// truncation of v - 1, so that an exact negative integer goes one lower.
inline int floorIndex(float v) { return v >= 0.0f ? static_cast<int>(v) : static_cast<int>(v - 1.0f); }

// Input positions are kept within the range where floats still hold every
// integer, which also keeps every index conversion defined. A pass whose
// geometry reaches beyond it (or is not finite) gets no taps.
inline bool isGridExtent(float extent) { return std::isfinite(extent) && extent < 16777216.0f; }
