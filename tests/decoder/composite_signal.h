#pragma once
// Test fixture: composite samples laid out as the encoder writes them (910
// samples per line, 238875 per field, sync, burst and vertical interval), for
// a picture given as a function of frame row and column. Signal index a runs
// over the four-field colour sequence; the file starts at a = 0.

#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace composite_signal {

struct RGB
{
    unsigned char r, g, b;
};

// Picture content at a frame row (0..485) and column (0..767).
using Picture = std::function<RGB(int row, int column)>;

inline Picture flat(RGB colour)
{
    return [colour](int, int) { return colour; };
}

inline unsigned char code(float ire)
{
    return static_cast<unsigned char>(static_cast<int>(static_cast<double>(ire) * 1.4 + 60.49999));
}

inline float burstLevel(int phase)
{
    const float n = static_cast<float>(phase) + 3.6333334f;
    return static_cast<float>(std::sin(static_cast<double>(n) * 3.141592653589793 * 0.5)) * 40.0f * 0.5f;
}

// Horizontal sync, burst and porches at line position x >= 768.
inline float lineLayout(int x, int phase)
{
    static const float falling[] = {-1.4285715f, -13.571428f, -30.714285f};
    static const float rising[] = {-38.57143f, -26.428572f, -9.285715f};
    static const float up[] = {0.06666667f, 0.2173913f, 0.4f, 0.65217394f, 0.8666667f};
    static const float down[] = {0.06666667f, 0.2173913f, 0.4f, 0.65217394f, 0.8f, 0.95652175f};
    if (x >= 783 && x <= 785)
        return falling[x - 783];
    if (x >= 786 && x <= 849)
        return -40.0f;
    if (x >= 850 && x <= 852)
        return rising[x - 850];
    const float burst = burstLevel(phase);
    if (x >= 858 && x <= 862)
        return burst * up[x - 858];
    if (x >= 863 && x <= 893)
        return burst;
    if (x >= 894 && x <= 899)
        return burst + (0.0f - burst) * down[x - 894];
    return 0.0f;
}

inline float equalizing(int c)
{
    if (c >= 328 && c <= 330)
        return lineLayout(c - 328 + 783, 0);
    if (c >= 331 && c <= 360)
        return -40.0f;
    if (c >= 361 && c <= 363)
        return lineLayout(c - 361 + 850, 0);
    return 0.0f;
}

inline float verticalSync(int c)
{
    if (c >= 261 && c <= 263)
        return lineLayout(c - 261 + 850, 0);
    if (c >= 264 && c <= 327)
        return 0.0f;
    if (c >= 328 && c <= 330)
        return lineLayout(c - 328 + 783, 0);
    return -40.0f;
}

inline float pictureLevel(const Picture& picture, int64_t a)
{
    const int x = static_cast<int>(a % 910);
    const int n = static_cast<int>(a % 4);
    const int l = static_cast<int>((a % 477750) / 910);
    const int row = l < 245 ? 2 * l + 1 : 2 * l - 524;
    const RGB p = picture(row, x);
    const float r = p.r / 255.0f, g = p.g / 255.0f, b = p.b / 255.0f;
    const float y = (0.587f * g + 0.299f * r) + 0.114f * b;
    const float i = 0.595716f * r - 0.274453f * g - 0.321263f * b;
    const float q = 0.211456f * r - 0.522591f * g + 0.311135f * b;
    const float s = n == 0 ? y - i : n == 1 ? y - q : n == 2 ? i + y : q + y;
    return s * 95.5f + 7.5f;
}

inline float level(const Picture& picture, int64_t signalIndex)
{
    const int64_t a = signalIndex % 955500;
    const int x = static_cast<int>(a % 910);
    const int64_t b = (a + 18342) % 238875;
    const int c = static_cast<int>((b + 313) % 455);
    if (b >= 18200 && x < 768)
        return pictureLevel(picture, a);
    if (b >= 8190)
        return x >= 768 ? lineLayout(x, static_cast<int>(a % 4)) : 0.0f;
    if (b >= 2730 && b < 5460)
        return verticalSync(c);
    return equalizing(c);
}

// Samples from signal index `first` on.
inline std::vector<unsigned char> samples(const Picture& picture, int64_t first, int64_t count)
{
    std::vector<unsigned char> out(static_cast<size_t>(count));
    for (int64_t k = 0; k < count; ++k)
        out[static_cast<size_t>(k)] = code(level(picture, first + k));
    return out;
}

// Whole fields, as a file of `fields` fields starts.
inline std::vector<unsigned char> fields(const Picture& picture, int fields)
{
    return samples(picture, 0, int64_t{238875} * fields);
}

} // namespace composite_signal
