/*
 * Fills both directions of the sRGB conversion, so that decoding and encoding a pixel are plain
 * lookups. Each encoding entry holds the code for the light at the start of its step, and
 * encodingIndex truncates to that step, holding light outside the range at the first or last
 * entry.
 */
#include "crt/transfer_table.h"

#include <cmath>

namespace {

// Truncation toward zero with the result held inside lo..hi; NaN gives lo.
int clampedTrunc(float v, int lo, int hi)
{
    if (!(v >= static_cast<float>(lo)))
        return lo;
    if (v >= static_cast<float>(hi))
        return hi;
    return static_cast<int>(v);
}

float srgbToLinear(float a)
{
    if (a <= 0.04045f)
        return a / 12.92f;
    const float base = (a + 0.055f) / 1.055f;
    return static_cast<float>(std::pow(static_cast<double>(base), 2.4000000953674316));
}

float linearToSrgb(float v)
{
    if (v <= 0.0031308f)
        return v * 12.92f;
    const float power = static_cast<float>(std::pow(static_cast<double>(v), 0.4166666567325592));
    return 1.055f * power - 0.055f;
}

} // namespace

void TransferTable::build(bool showClipping)
{
    // The two end codes are set by hand because showClipping swaps them; the loop below leaves
    // them alone.
    _decoding[0] = showClipping ? 1.0f : 0.0f;
    _decoding[255] = showClipping ? 0.0f : 1.0f;
    for (int i = 1; i < 255; ++i)
        _decoding[i] = srgbToLinear(static_cast<float>(i) / 255.0f);

    for (int j = 0; j < encodingSize; ++j) {
        const float v = linearToSrgb(static_cast<float>(j) / TransferTable::encodingSteps);
        _encoding[j] = static_cast<std::uint8_t>(clampedTrunc(v * 255.0f + 0.5f, 0, 255));
    }
}

// Light 1.0 gives 6589.2, truncated to 6589, the last entry.
int TransferTable::encodingIndex(float light) { return clampedTrunc(light * encodingSteps, 0, encodingSize - 1); }
