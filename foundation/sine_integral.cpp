#include "foundation/sine_integral.h"

#include <cmath>

namespace {

// Below 10 the power series converges quickly enough in single precision.
float powerSeries(float x)
{
    const float x2 = x * x;
    float d = x;
    float sum = x;
    for (int c = 3;; c += 2) {
        d = d * -x2 / static_cast<float>((c - 1) * c);
        sum += d / static_cast<float>(c);
        if (std::fabs(d) <= 0.0000152587890625f)
            return sum;
    }
}

// From 10 on, the asymptotic expansion pi/2 - cos x / x * F - sin x / x * G,
// summed until its terms stop shrinking.
float asymptotic(float x)
{
    const float x2 = x * x;
    float F = 1.0f;
    float G = 1.0f / x;
    float f = -2.0f / x2;
    float h = -6.0f / (x2 * x);
    int k = 2;
    for (;;) {
        k += 2;
        if (f == 0.0f)
            break;
        const float fNext = f * static_cast<float>(k - 1) * (-static_cast<float>(k) / x2);
        const float hNext = (-1.0f / x2) * static_cast<float>(k) * static_cast<float>(k + 1) * h;
        G += h;
        F += f;
        if (std::fabs(fNext) > std::fabs(f))
            break;
        f = fNext;
        h = hNext;
    }
    const float c = static_cast<float>(std::cos(static_cast<double>(x)));
    const float s = static_cast<float>(std::sin(static_cast<double>(x)));
    return 1.5707964f - c / x * F - s / x * G;
}

} // namespace

float sineIntegral(float x)
{
    const float sign = x < 0.0f ? -1.0f : 1.0f;
    const float a = std::fabs(x);
    return sign * (a < 10.0f ? powerSeries(a) : asymptotic(a));
}
