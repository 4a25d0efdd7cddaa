#include "crt/shadow_mask.h"

#include "crt/shared_tables.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <tuple>
#include <vector>

namespace {

// A 19-inch tube shows a 4:3 picture of 19 inches (482.6 mm) diagonal, so
// 386 mm wide. Consumer tubes of 19 to 21 inches were made with a
// horizontal triad pitch of 0.6 to 0.8 mm (as tube data sheets give it, the
// finer pitches on the smaller tubes); 0.7 mm puts about 550 triads across
// the picture.
constexpr double typicalPictureWidthMm = 386.0;
constexpr double typicalTriadPitchMm = 0.7;

// The patterns in units of the pitch.
constexpr double stripeWidth = 0.25; // grille and slot stripes
constexpr double slotHeight = 0.8; // of a vertical period of 1
constexpr double slotStart = 0.1; // the bridge is centred on the period's start
constexpr double dotRadius = 0.25;
constexpr double dotSpacing = 2.0 / 3.0;
const double dotRowSpacing = 1.0 / std::sqrt(3.0);

// Where channel c's stripe starts within its triad (red, green, blue
// centred at 1/6, 1/2, 5/6).
double stripeStart(int channel) { return (channel + 0.5) / 3.0 - stripeWidth / 2.0; }

// The integral from 0 to u of a pattern that is 1 on [start, start +
// width) of every period and 0 elsewhere; periods are `period` long, and
// pixel averages are differences of it.
double periodicIntegral(double u, double period, double start, double width)
{
    const double periods = std::floor(u / period);
    const double within = u - periods * period;
    return periods * width + std::clamp(within - start, 0.0, width);
}

// Area of the disc of radius r around the origin with X <= x and Y <= y.
// A chord at X = t runs from -h(t) to h(t), h(t) = sqrt(r² - t²); below y
// it keeps clamp(y + h, 0, 2h), and the pieces integrate through
// H(t) = the area of the half-disc Y >= 0 left of t.
double discCorner(double x, double y, double r)
{
    if (y <= -r || x <= -r)
        return 0.0;
    const double r2 = r * r;
    const auto halfChordIntegral = [&](double t) {
        const double q = std::clamp(t / r, -1.0, 1.0);
        return 0.5 * (t * std::sqrt(std::max(0.0, r2 - t * t)) + r2 * std::asin(q)) + r2 * std::numbers::pi / 4.0;
    };
    const double xc = std::min(x, r);
    if (y >= r)
        return 2.0 * halfChordIntegral(xc);
    // Between -s and s the chord reaches beyond y both ways.
    const double s = std::sqrt(std::max(0.0, r2 - y * y));
    double area = 0.0;
    if (xc > -s) {
        const double b = std::min(xc, s);
        area += y * (b + s) + halfChordIntegral(b) - halfChordIntegral(-s);
    }
    if (y > 0.0) {
        // Chords wholly below y, on either side.
        area += 2.0 * halfChordIntegral(std::min(xc, -s));
        if (xc > s)
            area += 2.0 * (halfChordIntegral(xc) - halfChordIntegral(s));
    }
    return area;
}

} // namespace

void ShadowMask::dots_scalar(float* row, const std::uint16_t* dots, float raised, std::ptrdiff_t first,
                             std::ptrdiff_t end)
{
    for (std::ptrdiff_t f = first; f < end; ++f) {
        const float lit = row[f] * raised;
        row[f] = (lit < 1.0f ? lit : 1.0f) * (static_cast<float>(dots[f]) * (1.0f / dotSteps));
    }
}

void ShadowMask::stripes_scalar(float* row, const float* even, const float* odd, float evenPart, float oddPart,
                                float raised, std::ptrdiff_t first, std::ptrdiff_t end)
{
    for (std::ptrdiff_t f = first; f < end; ++f) {
        const float lit = row[f] * raised;
        row[f] = (lit < 1.0f ? lit : 1.0f) * (even[f] * evenPart + odd[f] * oddPart);
    }
}

ShadowMask::Kernels ShadowMask::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {dots_avx2, stripes_avx2};
    }
    return {dots_scalar, stripes_scalar};
}

double ShadowMask::meanTransmission(int kind)
{
    switch (kind) {
    case apertureGrille:
        return stripeWidth;
    case slotMask:
        return stripeWidth * slotHeight;
    case deltaMask:
        // One dot of each colour per 2/sqrt(3) square pitches.
        return std::numbers::pi * dotRadius * dotRadius * std::sqrt(3.0) / 2.0;
    default:
        return 1.0;
    }
}

double ShadowMask::typicalPitch(double visibleWidth)
{
    return visibleWidth * typicalTriadPitchMm / typicalPictureWidthMm;
}

float ShadowMask::gain() const { return static_cast<float>(1.0 / meanTransmission(_kind)); }

void ShadowMask::build(int kind, float pitch, int width, int height, float visibleWidth)
{
    _kernels = kernelsFor(vectorLevel());
    if (kind < apertureGrille || kind > deltaMask)
        kind = none;
    if (kind == _kind && pitch == _requestedPitch && width == _width && height == _height
        && visibleWidth == _visibleWidth)
        return;
    _kind = kind;
    _requestedPitch = pitch;
    _width = std::max(width, 0);
    _height = std::max(height, 0);
    _visibleWidth = visibleWidth;
    _pitch = pitch > 0.0f && std::isfinite(pitch) ? pitch : typicalPitch(visibleWidth);
    if (!(_pitch > 0.0) || !std::isfinite(_pitch))
        _kind = none;
    // The output image's row layout, padding included.
    _rowFloats = FloatImage::rowFloatsFor(_width);
    _tables.reset();
    if (_kind != none)
        _tables = sharedTables();
}

// The tables of the masks in use, by what they are built from; the first
// renderer to need one builds it while the others wait for it, and it goes
// with the last renderer that uses it.
std::shared_ptr<const ShadowMask::Tables> ShadowMask::sharedTables() const
{
    return ::sharedTables<Tables>(std::tuple(_kind, _pitch, _width, _height), [this](Tables& tables) {
        switch (_kind) {
        case apertureGrille:
            buildGrille(tables);
            break;
        case slotMask:
            buildSlots(tables);
            break;
        case deltaMask:
            buildDots(tables);
            break;
        default:
            break;
        }
    });
}

// Every row the same: the even triads' part is the stripe, the odd part
// unused.
void ShadowMask::buildGrille(Tables& tables) const
{
    tables.across.assign(2 * static_cast<std::size_t>(_rowFloats), 0.0f);
    for (int x = 0; x < _width; ++x) {
        for (int c = 0; c < 3; ++c) {
            const auto stripe = [&](double px) {
                return periodicIntegral(px / _pitch, 1.0, stripeStart(c), stripeWidth);
            };
            tables.across[3 * x + c] = static_cast<float>((stripe(x + 1.0) - stripe(x)) * _pitch);
        }
    }
    tables.down.assign(2 * static_cast<std::size_t>(_height), 0.0f);
    for (int y = 0; y < _height; ++y)
        tables.down[2 * y] = 1.0f;
}

// The slots of even and of odd triads differ only in their vertical phase,
// so a pixel's transmission is a sum of two products: the stripe's part of
// the pixel width within even (odd) triads times the even (odd) slots' part
// of its height.
void ShadowMask::buildSlots(Tables& tables) const
{
    tables.across.assign(2 * static_cast<std::size_t>(_rowFloats), 0.0f);
    for (int x = 0; x < _width; ++x) {
        for (int parity = 0; parity < 2; ++parity) {
            for (int c = 0; c < 3; ++c) {
                const auto stripe = [&](double px) {
                    return periodicIntegral(px / _pitch, 2.0, parity + stripeStart(c), stripeWidth);
                };
                tables.across[parity * _rowFloats + 3 * x + c] =
                    static_cast<float>((stripe(x + 1.0) - stripe(x)) * _pitch);
            }
        }
    }
    tables.down.resize(2 * static_cast<std::size_t>(_height));
    for (int y = 0; y < _height; ++y) {
        const auto slots = [&](double py, double shift) {
            return periodicIntegral(py / _pitch - shift, 1.0, slotStart, slotHeight);
        };
        tables.down[2 * y] = static_cast<float>((slots(y + 1.0, 0.0) - slots(y, 0.0)) * _pitch);
        tables.down[2 * y + 1] = static_cast<float>((slots(y + 1.0, 0.5) - slots(y, 0.5)) * _pitch);
    }
}

// Every dot adds its exact overlap with each pixel of its bounding box,
// found from the disc's corner areas at the pixel corners. The sums are
// kept in 16-bit steps of transmission (1/65535), so that the render reads
// half the bytes a float table would take.
void ShadowMask::buildDots(Tables& tables) const
{
    std::vector<float> area(static_cast<std::size_t>(_rowFloats) * static_cast<std::size_t>(_height), 0.0f);
    const double radius = dotRadius * _pitch;
    const double columnStep = dotSpacing * _pitch;
    const double rowStep = dotRowSpacing * _pitch;
    std::vector<double> corners;
    const int lastRow = static_cast<int>(std::ceil((_height + radius) / rowStep));
    for (int j = static_cast<int>(std::floor(-radius / rowStep)); j <= lastRow; ++j) {
        const double cy = j * rowStep;
        const double shift = j * columnStep / 2.0;
        const int firstDot = static_cast<int>(std::floor((-radius - shift) / columnStep));
        const int lastDot = static_cast<int>(std::ceil((_width + radius - shift) / columnStep));
        for (int i = firstDot; i <= lastDot; ++i) {
            const double cx = i * columnStep + shift;
            const int channel = ((j - i) % 3 + 3) % 3;
            const int x0 = std::max(0, static_cast<int>(std::floor(cx - radius)));
            const int x1 = std::min(_width - 1, static_cast<int>(std::floor(cx + radius)));
            const int y0 = std::max(0, static_cast<int>(std::floor(cy - radius)));
            const int y1 = std::min(_height - 1, static_cast<int>(std::floor(cy + radius)));
            if (x0 > x1 || y0 > y1)
                continue;
            const int across = x1 - x0 + 2;
            corners.resize(static_cast<std::size_t>(across) * (y1 - y0 + 2));
            for (int v = 0; v <= y1 - y0 + 1; ++v) {
                for (int u = 0; u < across; ++u)
                    corners[v * across + u] = discCorner(x0 + u - cx, y0 + v - cy, radius);
            }
            for (int v = 0; v <= y1 - y0; ++v) {
                float* const row = area.data() + (y0 + v) * _rowFloats;
                for (int u = 0; u <= x1 - x0; ++u) {
                    const double* const top = &corners[v * across + u];
                    const double* const bottom = top + across;
                    row[3 * (x0 + u) + channel] += static_cast<float>(bottom[1] - bottom[0] - top[1] + top[0]);
                }
            }
        }
    }
    tables.dots.resize(area.size());
    for (std::size_t i = 0; i < area.size(); ++i)
        tables.dots[i] = static_cast<std::uint16_t>(std::clamp(area[i], 0.0f, 1.0f) * dotSteps + 0.5f);
}

void ShadowMask::apply(FloatImage& image, std::ptrdiff_t first, std::ptrdiff_t end) const
{
    if (!active())
        return;
    first = std::max<std::ptrdiff_t>(first, 0);
    end = std::min({end, image.rowFloats(), _rowFloats});
    if (first >= end)
        return;
    const int rows = std::min(image.rows(), _height);
    const float raised = _headroom ? 1.0f : gain();
    const Tables& tables = *_tables;
    for (int y = 0; y < rows; ++y) {
        float* const row = image.row(y);
        if (_kind == deltaMask) {
            _kernels.dots(row, tables.dots.data() + y * _rowFloats, raised, first, end);
        } else {
            const float* const even = tables.across.data();
            _kernels.stripes(row, even, even + _rowFloats, tables.down[2 * y], tables.down[2 * y + 1], raised, first,
                             end);
        }
        if (_headroom) {
            const float g = gain();
            for (std::ptrdiff_t f = first; f < end; ++f)
                row[f] *= g;
        }
    }
}
