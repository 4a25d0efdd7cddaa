#include "composite/filter_design.h"

#include "foundation/sine_integral.h"

#include <cmath>
#include <initializer_list>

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

float designChromaKernel(float* taps, float bandwidth, float rollOff, float reach)
{
    designLowPassKernel(taps, bandwidth, rollOff, reach);
    // Phase sums of the stored (circular) kernel; phases 1 and 3 are mirrors.
    double sums[4] = {0, 0, 0, 0};
    for (int i = 0; i < blockSize; ++i)
        sums[i % 4] += static_cast<double>(taps[i]);
    // Moving eta from taps +-1 to tap 0 shifts weight from the odd phases to
    // phase 0; moving epsilon from taps +-2 to tap 0 shifts it from phase 2.
    // Both leave the stored sum, so the DC gain, as it was.
    const double odd = sums[1] + sums[3];
    const double eta = (odd - sums[0] - sums[2]) / 2;
    const double epsilon = (sums[2] - sums[0] - eta) / 2;
    taps[0] = static_cast<float>(static_cast<double>(taps[0]) + epsilon + eta);
    for (int i : {1, blockSize - 1})
        taps[i] = static_cast<float>(static_cast<double>(taps[i]) - eta / 2);
    for (int i : {2, blockSize - 2})
        taps[i] = static_cast<float>(static_cast<double>(taps[i]) - epsilon / 2);
    float sideSum = 0.0f;
    for (int i = 1; i <= halfBlock; ++i)
        sideSum += taps[i];
    return taps[0] + 2.0f * sideSum;
}
