#include "crt/pq_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace {

// The perceptual quantiser's constants (SMPTE ST 2084).
constexpr double m1 = 2610.0 / 16384.0;
constexpr double m2 = 2523.0 / 4096.0 * 128.0;
constexpr double c1 = 3424.0 / 4096.0;
constexpr double c2 = 2413.0 / 4096.0 * 32.0;
constexpr double c3 = 2392.0 / 4096.0 * 32.0;
constexpr double maximumLuminance = 10000.0; // cd/m² of the code 1023

// BT.709 primaries to BT.2020 primaries, both on D65 white (rows: red,
// green, blue of BT.2020).
constexpr float toBT2020[3][3] = {
    {0.627404f, 0.329283f, 0.043313f},
    {0.069097f, 0.919540f, 0.011362f},
    {0.016391f, 0.088013f, 0.895595f},
};

double quantised(double luminance)
{
    const double y = std::pow(std::clamp(luminance / maximumLuminance, 0.0, 1.0), m1);
    return std::pow((c1 + c2 * y) / (1.0 + c3 * y), m2);
}

// Steps of the lookup, which is indexed by the fourth root of the light
// (relative to the peak): in that measure the curve is gentle enough near
// black that interpolating 4096 steps stays within 0.001 of a code.
constexpr int curveSteps = 4096;

} // namespace

PQEncoder::PQEncoder(double paperWhite, double peakLuminance)
    : _paperWhite(paperWhite), _peak(std::min(peakLuminance, maximumLuminance))
{
    _curve.resize(curveSteps + 2);
    for (int i = 0; i <= curveSteps + 1; ++i) {
        const double root = static_cast<double>(std::min(i, curveSteps)) / curveSteps;
        _curve[static_cast<std::size_t>(i)] = static_cast<float>(1023.0 * quantised(_peak * root * root * root * root));
    }
    _relative = static_cast<float>(_paperWhite / _peak);
}

int PQEncoder::code(double luminance) { return static_cast<int>(std::lround(1023.0 * quantised(luminance))); }

double PQEncoder::luminance(int code)
{
    const double e = std::pow(std::clamp(code / 1023.0, 0.0, 1.0), 1.0 / m2);
    return maximumLuminance * std::pow(std::max(e - c1, 0.0) / (c2 - c3 * e), 1.0 / m1);
}

void PQEncoder::encodeFrame(const FloatImage& output, const Bitmap& bitmap) const
{
    const int width = std::min(output.width(), bitmap.width);
    const int rows = std::min(output.rows(), bitmap.height);
    const auto limit = static_cast<float>(curveSteps);
    for (int y = 0; y < rows; ++y) {
        const float* in = output.row(y);
        auto* out = reinterpret_cast<unsigned char*>(bitmap.bits + (bitmap.height - 1 - y) * bitmap.stride);
        for (int x = 0; x < width; ++x) {
            const float* rgb = in + 3 * x;
            for (int c = 0; c < 3; ++c) {
                const float light = toBT2020[c][0] * rgb[0] + toBT2020[c][1] * rgb[1] + toBT2020[c][2] * rgb[2];
                // NaN and negative light are black; light beyond the peak
                // is held at it.
                const float at = light > 0.0f ? std::min(std::sqrt(std::sqrt(light * _relative)) * limit, limit) : 0.0f;
                const auto i = static_cast<int>(at);
                const float f = at - static_cast<float>(i);
                const float v = _curve[static_cast<std::size_t>(i)]
                    + f * (_curve[static_cast<std::size_t>(i) + 1] - _curve[static_cast<std::size_t>(i)]);
                const auto code10 = static_cast<unsigned>(std::clamp(static_cast<int>(v + 0.5f), 0, 1023));
                const unsigned word = code10 << 6 | code10 >> 4;
                // Blue, green, red: channel 2 - c of the bitmap's pixel.
                unsigned char* w = out + 6 * x + 2 * (2 - c);
                w[0] = static_cast<unsigned char>(word & 0xFF);
                w[1] = static_cast<unsigned char>(word >> 8);
            }
        }
    }
}
