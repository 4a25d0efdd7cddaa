#include "crt/beam_kernel.h"

#include "foundation/sine_integral.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

constexpr float pi = 3.14159265358979323846f;

float sinc(float u)
{
    if (u == 0.0f)
        return 1.0f;
    const float t = pi * u;
    return std::sin(t) / t;
}

// A rectangle of width b convolved with the sinc of the output's resolution.
float bandLimitedRectangle(float x, float a, float b)
{
    const float alpha = pi * a;
    const float half = alpha * b / 2.0f;
    return sineIntegral(half - alpha * x) + sineIntegral(half + alpha * x);
}

// A triangle of half-width b/2 convolved with the sinc of the output's
// resolution: the second integral of the sinc taken at the triangle's
// three corners.
float bandLimitedTriangle(float x, float a, float b)
{
    const float alpha = pi * a;
    const float after = x + b / 2.0f;
    const float before = x - b / 2.0f;
    return 2.0f * alpha * after * sineIntegral(alpha * after) + 2.0f * alpha * before * sineIntegral(alpha * before)
        - 4.0f * alpha * x * sineIntegral(alpha * x) + 2.0f * std::cos(alpha * before) + 2.0f * std::cos(alpha * after)
        - 4.0f * std::cos(alpha * x);
}

float ellipse(float x, float b)
{
    if (!(-b / 2.0f < x && x < b / 2.0f))
        return 0.0f;
    // Just inside the edge the product can round to slightly above 1.
    return std::sqrt(std::max(0.0f, 1.0f - 4.0f / (b * b) * x * x));
}

float gaussian(float x, float b)
{
    const float square = x * x;
    // At the centre the exponent is 0 even for a beam of width 0.
    if (square == 0.0f)
        return 1.0f;
    return std::exp(-(8.0f / (b * b)) * square);
}

float sincBeam(float x, float a, float b)
{
    const float k = b == 0.0f ? 10000.0f : std::min(1.0f, a) / b;
    return sinc(k * x);
}

} // namespace

BeamKernel::BeamKernel(int profile, float scale, float width, float rollOff)
    : _profile(profile), _scale(scale), _width(width), _rollOff(rollOff)
{}

Tuple<float, float> BeamKernel::operator()(float x) const
{
    const float value = profileValue(x) * sinc(_rollOff * x);
    return {value, value};
}

float BeamKernel::profileValue(float x) const
{
    switch (_profile) {
    case 0:
        return bandLimitedRectangle(x, _scale, _width);
    case 1:
        return bandLimitedTriangle(x, _scale, _width);
    case 2:
        return ellipse(x, _width);
    case 3:
        return gaussian(x, _width);
    case 4:
        return sincBeam(x, _scale, _width);
    default:
        return 1.0f;
    }
}

float BeamKernel::supportRadius(int profile, float scale, float width, float lobes)
{
    switch (profile) {
    case 2:
        return width / 2.0f;
    case 3:
        return lobes;
    case 4:
        return width * lobes / std::min(1.0f, scale);
    case 5:
        return 0.5f;
    default:
        return lobes / std::min(1.0f, scale);
    }
}

Tuple<float, float> BeamKernelValues::operator()(float x)
{
    const auto [at, added] = _values.try_emplace(std::bit_cast<std::uint32_t>(x));
    if (added)
        at->second = _kernel(x);
    return at->second;
}
