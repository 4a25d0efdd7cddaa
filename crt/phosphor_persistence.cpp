#include "crt/phosphor_persistence.h"

#include "foundation/exception.h"
#include "foundation/string.h"

#include <algorithm>
#include <cmath>

namespace {

// Floats of a row that the glow keeps together, row after row: the
// renderer's strips, so that each strip's glow is one run of memory.
constexpr std::ptrdiff_t glowBlock = 256;

// Seconds from one field to the next.
constexpr double fieldPeriod = 1001.0 / 60000.0;

// The time each phosphor takes to fall to 10 % of its light, the way
// screen phosphors are registered (JEDEC TEP116), for red, green, blue.
//
// The colour-television screen P22: europium-activated yttrium oxysulfide
// (red), about 1 ms; copper and aluminium activated zinc sulfide (green),
// about 60 us; silver-activated zinc sulfide (blue), about 25 us. After
// one field of 16.7 ms even the red keeps less than 1e-16 of its light,
// far below one code of the output: on a television tube the afterglow
// that softens flicker is the eye's, not the screen's.
constexpr std::array<double, 3> standardTenPercent = {1.0e-3, 60.0e-6, 25.0e-6};
// A long-persistence screen in the manner of radar and slow-scan tubes:
// the manganese-activated silicate and phosphate phosphors fall to 10 %
// in tens to hundreds of milliseconds. Chosen within that range: green
// 150 ms, red 60 ms, blue 30 ms.
constexpr std::array<double, 3> longTenPercent = {60.0e-3, 150.0e-3, 30.0e-3};

// Falling to 10 % in t means a factor 10^(-T/t) over a field period T.
std::array<float, 3> perField(const std::array<double, 3>& tenPercent)
{
    std::array<float, 3> d{};
    for (std::size_t c = 0; c < 3; ++c)
        d[c] = static_cast<float>(std::pow(10.0, -fieldPeriod / tenPercent[c]));
    return d;
}

} // namespace

// What the tube shows, prompt light plus kept glow, with the products and
// the sum in the same order at every level.
void PhosphorPersistence::blend_scalar(const float* prompt, const float* kept, float* light, float* glow,
                                       std::ptrdiff_t from, std::ptrdiff_t to)
{
    for (std::ptrdiff_t f = from; f < to; ++f) {
        const float shown = prompt[f] * light[f] + kept[f] * glow[f];
        light[f] = shown;
        glow[f] = shown;
    }
}

PhosphorPersistence::Kernels PhosphorPersistence::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {blend_avx2};
    }
    return {blend_scalar};
}

std::array<float, 3> PhosphorPersistence::decayPerField(int kind)
{
    switch (kind) {
    case standardColour:
        return perField(standardTenPercent);
    case longPersistence:
        return perField(longTenPercent);
    default:
        return {0.0f, 0.0f, 0.0f};
    }
}

PhosphorPersistence::PhosphorPersistence(int kind, int width, int height)
    : _kernels(kernelsFor(vectorLevel())), _active(kind == standardColour || kind == longPersistence)
{
    if (!_active)
        return;
    // The frames' own row layout, padding included.
    _rows = std::max(height, 0);
    _rowFloats = FloatImage::rowFloatsFor(width);
    const std::ptrdiff_t blocks = (_rowFloats + glowBlock - 1) / glowBlock;
    _glow.assign(static_cast<std::size_t>(blocks * glowBlock) * static_cast<std::size_t>(_rows), 0.0f);
    const std::array<float, 3> d = decayPerField(kind);
    const auto floats = static_cast<std::size_t>(_rowFloats);
    _prompt.resize(floats);
    _kept.resize(floats);
    for (std::size_t f = 0; f < floats; ++f) {
        _kept[f] = d[f % 3];
        _prompt[f] = 1.0f - d[f % 3];
    }
}

void PhosphorPersistence::blend(FloatImage& frame, std::ptrdiff_t first, std::ptrdiff_t end)
{
    if (!_active)
        return;
    first = std::max<std::ptrdiff_t>(first, 0);
    end = std::min({end, frame.rowFloats(), _rowFloats});
    const int rows = std::min(frame.rows(), _rows);
    const float* const prompt = _prompt.data();
    const float* const kept = _kept.data();
    // Block by block of the glow; within a block, row after row.
    for (std::ptrdiff_t from = first; from < end; from = (from / glowBlock + 1) * glowBlock) {
        const std::ptrdiff_t block = from / glowBlock;
        const std::ptrdiff_t to = std::min(end, (block + 1) * glowBlock);
        float* const blockGlow = _glow.data() + block * glowBlock * _rows - block * glowBlock;
        for (int y = 0; y < rows; ++y)
            _kernels.blend(prompt, kept, frame.row(y), blockGlow + y * glowBlock, from, to);
    }
}
