#include "composite/filter_design.h"

#include "foundation/sine_integral.h"

#include <cmath>

namespace {

constexpr float pi = 3.1415927f;
constexpr int blockSize = 512;
constexpr int halfBlock = blockSize / 2;

// The ideal low-pass of this bandwidth has area 2 Si(pi b reach) / (pi b)
// over the kept taps; w scales it to unit area (0 for a zero bandwidth).
float normalisingFactor(float bandwidth, float reach)
{
    if (bandwidth == 0.0f)
        return 0.0f;
    return pi * bandwidth / (2.0f * sineIntegral(pi * bandwidth * reach));
}

} // namespace

float sinc(float u)
{
    if (u == 0.0f)
        return 1.0f;
    const float a = pi * u;
    return static_cast<float>(std::sin(static_cast<double>(a))) / a;
}

float designLowPassKernel(float* taps, float bandwidth, float rollOff, float reach)
{
    const float w = normalisingFactor(bandwidth, reach);
    float sideSum = 0.0f;
    for (int i = 0; i <= halfBlock; ++i) {
        const float x = static_cast<float>(i);
        const float tap = x > reach ? 0.0f : sinc(x * rollOff / 4.0f) * w * sinc(x * bandwidth);
        taps[i] = tap;
        if (i >= 1) {
            taps[blockSize - i] = tap;
            sideSum += tap;
        }
    }
    return taps[0] + 2.0f * sideSum;
}
