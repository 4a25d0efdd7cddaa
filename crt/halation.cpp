#include "crt/halation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>

namespace {

// The recursive Gaussian of Young and van Vliet: three poles, run forwards
// and then backwards, B x[n] + (b1 y[n-1] + b2 y[n-2] + b3 y[n-3]) / b0.
// The sequence starts from rest (zero beyond the ends), so the filter is
// the picture's convolution with zeros outside it.
struct Recursion
{
    double b = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
    double a3 = 0.0;

    explicit Recursion(double sigma)
    {
        const double q = sigma >= 2.5 ? 0.98711 * sigma - 0.96330
                                      : 3.97156 - 4.14554 * std::sqrt(1.0 - 0.26891 * std::max(sigma, 0.5));
        const double b0 = 1.57825 + 2.44413 * q + 1.4281 * q * q + 0.422205 * q * q * q;
        const double b1 = 2.44413 * q + 2.85619 * q * q + 1.26661 * q * q * q;
        const double b2 = -(1.4281 * q * q + 1.26661 * q * q * q);
        const double b3 = 0.422205 * q * q * q;
        a1 = b1 / b0;
        a2 = b2 / b0;
        a3 = b3 / b0;
        b = 1.0 - (a1 + a2 + a3);
    }
};

// One Gaussian down the columns of a grid of `rows` rows of rowFloats
// floats: every float of a row at once, so the inner loop runs along the
// row and vectorises. Rows beyond either end read as zeros.
// The forward pass reads `source` (the grid the Gaussians share) and both
// write `data`.
void filterColumns(const Recursion& r, const float* source, float* data, int rows, std::ptrdiff_t rowFloats,
                   const float* zeros)
{
    const auto b = static_cast<float>(r.b);
    const auto a1 = static_cast<float>(r.a1);
    const auto a2 = static_cast<float>(r.a2);
    const auto a3 = static_cast<float>(r.a3);
    const auto row = [&](int y) { return y >= 0 && y < rows ? data + y * rowFloats : zeros; };
    const auto run = [&](int y, int d, const float* from) {
        float* v = data + y * rowFloats;
        const float* in = from + y * rowFloats;
        const float* p1 = row(y - d);
        const float* p2 = row(y - 2 * d);
        const float* p3 = row(y - 3 * d);
        for (std::ptrdiff_t i = 0; i < rowFloats; ++i)
            v[i] = b * in[i] + a1 * p1[i] + a2 * p2[i] + a3 * p3[i];
    };
    for (int y = 0; y < rows; ++y)
        run(y, 1, source);
    for (int y = rows - 1; y >= 0; --y)
        run(y, -1, data);
}

// One Gaussian along the rows of a grid of cells of three floats: eight
// rows at a time, so that the 24 recursions of their channels run side by
// side instead of each waiting for its own last value.
void filterRows(const Recursion& r, float* data, int rows, int columns, std::ptrdiff_t rowFloats)
{
    constexpr int band = 8;
    constexpr int lanes = 3 * band;
    const auto b = static_cast<float>(r.b);
    const auto a1 = static_cast<float>(r.a1);
    const auto a2 = static_cast<float>(r.a2);
    const auto a3 = static_cast<float>(r.a3);
    for (int first = 0; first < rows; first += band) {
        const int count = std::min(band, rows - first);
        float* row[band];
        for (int k = 0; k < band; ++k)
            row[k] = data + static_cast<std::ptrdiff_t>(first + std::min(k, count - 1)) * rowFloats;
        const auto run = [&](int from, int to, int step) {
            float y1[lanes] = {}, y2[lanes] = {}, y3[lanes] = {};
            for (int i = from; i != to; i += step) {
                float in[lanes];
                for (int k = 0; k < band; ++k)
                    for (int c = 0; c < 3; ++c)
                        in[3 * k + c] = row[k][3 * i + c];
                for (int l = 0; l < lanes; ++l) {
                    const float y = b * in[l] + a1 * y1[l] + a2 * y2[l] + a3 * y3[l];
                    y3[l] = y2[l];
                    y2[l] = y1[l];
                    y1[l] = y;
                }
                // A band short of eight rows repeats its last one; each
                // row is stored once.
                for (int k = 0; k < count; ++k)
                    for (int c = 0; c < 3; ++c)
                        row[k][3 * i + c] = y1[3 * k + c];
            }
        };
        run(0, columns, 1);
        run(columns - 1, -1, -1);
    }
}

double kernelAt(double r)
{
    double sum = 0.0;
    for (std::size_t k = 0; k < Halation::weights.size(); ++k) {
        const double s = Halation::widths[k];
        sum += Halation::weights[k] * std::exp(-r * r / (2.0 * s * s)) / (s * s);
    }
    return sum;
}

} // namespace

double Halation::halfHeightRadius()
{
    const double half = 0.5 * kernelAt(0.0);
    double low = 0.0;
    double high = 8.0;
    for (int i = 0; i < 60; ++i) {
        const double mid = 0.5 * (low + high);
        (kernelAt(mid) > half ? low : high) = mid;
    }
    return 0.5 * (low + high);
}

void Halation::build(double halation, double diffusion, int width, int height)
{
    if (halation == _halation && diffusion == _diffusion && width == _width && height == _height)
        return;
    _halation = halation;
    _diffusion = diffusion;
    _width = width;
    _height = height;
    _glows.clear();
    if (width <= 0 || height <= 0)
        return;
    if (halation > 0.0)
        _glows.push_back(makeGlow(halation, halationRadius * width, width, height));
    if (diffusion > 0.0)
        _glows.push_back(makeGlow(diffusion, diffusionRadius * width, width, height));
}

Halation::Glow Halation::makeGlow(double strength, double radius, int width, int height)
{
    Glow glow;
    glow.strength = static_cast<float>(std::min(strength, 1.0));
    const double sigma = radius / halfHeightRadius();
    // The narrowest Gaussian spans at least three cells.
    glow.cell = std::max(1, static_cast<int>(sigma / 3.0));
    glow.columns = (width + glow.cell - 1) / glow.cell;
    glow.rows = (height + glow.cell - 1) / glow.cell;
    for (std::size_t k = 0; k < widths.size(); ++k)
        glow.sigmas[k] = sigma * widths[k] / glow.cell;
    // Four of the widest sigmas leave less than 1e-3 of its light beyond.
    glow.pad = std::min(static_cast<int>(std::ceil(4.0 * glow.sigmas.back())), std::max(glow.columns, glow.rows));

    // The glow of a picture of ones is what each pixel's glow is divided by.
    FloatImage ones;
    ones.resize(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(ones.row(y), ones.row(y) + 3 * static_cast<std::ptrdiff_t>(width), 1.0f);
    std::vector<float> grid, scratch, sum;
    downsample(glow, ones, 3, grid, width, height);
    blur(glow, grid, scratch, sum);
    glow.normaliser.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    // Interpolated exactly as applyGlow interpolates a glow; the three
    // channels are alike.
    for (int y = 0; y < height; ++y) {
        const double gy = std::clamp((y + 0.5) / glow.cell - 0.5, 0.0, glow.rows - 1.0);
        const int j0 = static_cast<int>(gy);
        const int j1 = std::min(j0 + 1, glow.rows - 1);
        const auto fy = static_cast<float>(gy - j0);
        for (int x = 0; x < width; ++x) {
            const double gx = std::clamp((x + 0.5) / glow.cell - 0.5, 0.0, glow.columns - 1.0);
            const int i0 = static_cast<int>(gx);
            const int i1 = std::min(i0 + 1, glow.columns - 1);
            const auto fx = static_cast<float>(gx - i0);
            const auto at = [&](int i, int j) {
                return sum[3 * (static_cast<std::size_t>(j + glow.pad) * glow.paddedColumns() + i + glow.pad)];
            };
            const float t = at(i0, j0) + fx * (at(i1, j0) - at(i0, j0));
            const float b = at(i0, j1) + fx * (at(i1, j1) - at(i0, j1));
            glow.normaliser[static_cast<std::size_t>(y) * width + x] = t + fy * (b - t);
        }
    }
    return glow;
}

void Halation::downsample(const Glow& glow, const FloatImage& picture, int channels, std::vector<float>& grid,
                          int width, int height)
{
    const auto columns = static_cast<std::size_t>(glow.paddedColumns());
    grid.assign(3 * columns * static_cast<std::size_t>(glow.rows + 2 * glow.pad), 0.0f);
    const float share = 1.0f / static_cast<float>(glow.cell * glow.cell);
    for (int y = 0; y < height; ++y) {
        const float* in = picture.row(y);
        float* cells = grid.data() + 3 * (static_cast<std::size_t>(y / glow.cell + glow.pad) * columns + glow.pad);
        // Cells of one pixel are the pixels.
        if (glow.cell == 1 && channels == 3) {
            std::copy(in, in + 3 * static_cast<std::ptrdiff_t>(width), cells);
            continue;
        }
        for (int x = 0; x < width; ++x) {
            float* cell = cells + 3 * (x / glow.cell);
            for (int c = 0; c < channels; ++c)
                cell[c] += in[3 * x + c] * share;
        }
    }
    // The picture mirrored about its edges: the light that a kernel would
    // carry beyond an edge comes back in, so none is lost.
    const auto mirror = [](int i, int n) {
        while (i < 0 || i >= n)
            i = i < 0 ? -1 - i : 2 * n - 1 - i;
        return i;
    };
    const int paddedRows = glow.rows + 2 * glow.pad;
    for (int j = 0; j < paddedRows; ++j) {
        const int from = mirror(j - glow.pad, glow.rows) + glow.pad;
        float* row = grid.data() + 3 * static_cast<std::size_t>(j) * columns;
        const float* source = grid.data() + 3 * static_cast<std::size_t>(from) * columns;
        if (from != j)
            std::copy(source + 3 * glow.pad, source + 3 * (glow.pad + glow.columns), row + 3 * glow.pad);
        for (int i = 0; i < glow.pad; ++i) {
            const int left = mirror(i - glow.pad, glow.columns) + glow.pad;
            const int right = mirror(glow.columns + i, glow.columns) + glow.pad;
            std::copy(row + 3 * left, row + 3 * left + 3, row + 3 * i);
            std::copy(row + 3 * right, row + 3 * right + 3, row + 3 * (glow.pad + glow.columns + i));
        }
    }
}

// The three Gaussians of the grid, added with their weights into sum:
// each runs down the columns, then along the rows.
void Halation::blur(const Glow& glow, std::vector<float>& grid, std::vector<float>& scratch, std::vector<float>& sum)
{
    const int columns = glow.paddedColumns();
    const int rows = glow.rows + 2 * glow.pad;
    sum.assign(grid.size(), 0.0f);
    scratch.resize(grid.size());
    float* down = scratch.data();
    const std::vector<float> zeros(3 * static_cast<std::size_t>(columns), 0.0f);
    const std::ptrdiff_t rowFloats = 3 * static_cast<std::ptrdiff_t>(columns);
    for (std::size_t k = 0; k < widths.size(); ++k) {
        const Recursion recursion(glow.sigmas[k]);
        filterColumns(recursion, grid.data(), down, rows, rowFloats, zeros.data());
        filterRows(recursion, down, rows, columns, rowFloats);
        const auto w = static_cast<float>(weights[k]);
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] += w * down[i];
    }
}

void Halation::apply(FloatImage& picture)
{
    for (const Glow& glow : _glows)
        applyGlow(glow, picture);
}

void Halation::applyGlow(const Glow& glow, FloatImage& picture)
{
    downsample(glow, picture, 3, _grid, _width, _height);
    blur(glow, _grid, _scratch, _sum);
    const float kept = 1.0f - glow.strength;
    const auto columns = static_cast<std::size_t>(glow.paddedColumns());
    // Cells of one pixel need no interpolation (it would give the cells'
    // values exactly).
    if (glow.cell == 1) {
        for (int y = 0; y < _height; ++y) {
            const float* g = _sum.data() + 3 * (static_cast<std::size_t>(y + glow.pad) * columns + glow.pad);
            const float* norm = glow.normaliser.data() + static_cast<std::size_t>(y) * _width;
            float* out = picture.row(y);
            for (int x = 0; x < _width; ++x) {
                const float scale = glow.strength / norm[x];
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = kept * out[3 * x + c] + scale * g[3 * x + c];
            }
        }
        return;
    }
    // Where each pixel column and row falls between the cells' centres.
    std::vector<int> left(static_cast<std::size_t>(_width));
    std::vector<float> across(static_cast<std::size_t>(_width));
    for (int x = 0; x < _width; ++x) {
        const double gx = std::clamp((x + 0.5) / glow.cell - 0.5, 0.0, glow.columns - 1.0);
        left[static_cast<std::size_t>(x)] = static_cast<int>(gx);
        across[static_cast<std::size_t>(x)] = static_cast<float>(gx - static_cast<int>(gx));
    }
    for (int y = 0; y < _height; ++y) {
        const double gy = std::clamp((y + 0.5) / glow.cell - 0.5, 0.0, glow.rows - 1.0);
        const int j0 = static_cast<int>(gy);
        const int j1 = std::min(j0 + 1, glow.rows - 1);
        const auto fy = static_cast<float>(gy - j0);
        const float* top = _sum.data() + 3 * (static_cast<std::size_t>(j0 + glow.pad) * columns + glow.pad);
        const float* bottom = _sum.data() + 3 * (static_cast<std::size_t>(j1 + glow.pad) * columns + glow.pad);
        const float* norm = glow.normaliser.data() + static_cast<std::size_t>(y) * _width;
        float* out = picture.row(y);
        for (int x = 0; x < _width; ++x) {
            const int i0 = left[static_cast<std::size_t>(x)];
            const int i1 = std::min(i0 + 1, glow.columns - 1);
            const float fx = across[static_cast<std::size_t>(x)];
            const float scale = glow.strength / norm[x];
            for (int c = 0; c < 3; ++c) {
                const float t = top[3 * i0 + c] + fx * (top[3 * i1 + c] - top[3 * i0 + c]);
                const float b = bottom[3 * i0 + c] + fx * (bottom[3 * i1 + c] - bottom[3 * i0 + c]);
                out[3 * x + c] = kept * out[3 * x + c] + scale * (t + fy * (b - t));
            }
        }
    }
}
