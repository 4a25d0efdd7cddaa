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
// The grid is filtered in place, and its light multiplied by `gain`.
void filterColumns(const Recursion& r, float gain, float* data, int rows, std::ptrdiff_t rowFloats, const float* zeros)
{
    const auto b = static_cast<float>(r.b);
    const auto bIn = static_cast<float>(r.b * gain);
    const auto a1 = static_cast<float>(r.a1);
    const auto a2 = static_cast<float>(r.a2);
    const auto a3 = static_cast<float>(r.a3);
    const auto row = [&](int y) { return y >= 0 && y < rows ? data + y * rowFloats : zeros; };
    const auto run = [&](int y, int d, float scale) {
        float* v = data + y * rowFloats;
        const float* p1 = row(y - d);
        const float* p2 = row(y - 2 * d);
        const float* p3 = row(y - 3 * d);
        for (std::ptrdiff_t i = 0; i < rowFloats; ++i)
            v[i] = scale * v[i] + a1 * p1[i] + a2 * p2[i] + a3 * p3[i];
    };
    for (int y = 0; y < rows; ++y)
        run(y, 1, bIn);
    for (int y = rows - 1; y >= 0; --y)
        run(y, -1, b);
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

// Where the centre of cell i of a grid `step` times as fine falls on a
// grid of n cells, in cells; beyond the outer cells' centres, on them.
double cellPosition(int i, int step, int n) { return std::clamp((i + 0.5) / step - 0.5, 0.0, n - 1.0); }

// For each of `count` finer cells, the coarser cell left of its centre and
// the fraction of the way to the next.
void cellsBetween(int step, int count, int n, std::vector<int>& left, std::vector<float>& across)
{
    left.resize(static_cast<std::size_t>(count));
    across.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        const double g = cellPosition(i, step, n);
        left[static_cast<std::size_t>(i)] = std::min(static_cast<int>(g), std::max(n - 2, 0));
        across[static_cast<std::size_t>(i)] = static_cast<float>(g - left[static_cast<std::size_t>(i)]);
    }
}

// The grid's rows interpolated at the centres of the cells of a grid
// `step` times as fine (or of the pixels), `columns` x `rows` of them;
// take(j, row) gets each row of three floats per cell. Positions beyond
// the outer cells' centres take the outer cells.
template <typename Level, typename Take>
void interpolate(const Level& level, const float* grid, int step, int columns, int rows, std::vector<float>& line,
                 std::vector<int>& left, std::vector<float>& across, Take take)
{
    if (step == 1) {
        for (int j = 0; j < rows; ++j)
            take(j, grid + level.at(0, j));
        return;
    }
    cellsBetween(step, columns, level.columns, left, across);
    const auto cells = 3 * static_cast<std::size_t>(level.columns);
    line.resize(cells + 3 + 3 * static_cast<std::size_t>(columns));
    float* down = line.data();
    float* out = line.data() + cells + 3;
    // A grid of one column reads its cell twice.
    down[cells] = down[cells + 1] = down[cells + 2] = 0.0f;
    for (int j = 0; j < rows; ++j) {
        const double g = cellPosition(j, step, level.rows);
        const int j0 = static_cast<int>(g);
        const int j1 = std::min(j0 + 1, level.rows - 1);
        const auto fy = static_cast<float>(g - j0);
        const float* top = grid + level.at(0, j0);
        const float* bottom = grid + level.at(0, j1);
        for (std::size_t f = 0; f < cells; ++f)
            down[f] = top[f] + fy * (bottom[f] - top[f]);
        if (level.columns == 1)
            std::copy(down, down + 3, down + 3);
        for (int i = 0; i < columns; ++i) {
            const float* a = down + 3 * left[static_cast<std::size_t>(i)];
            const float fx = across[static_cast<std::size_t>(i)];
            for (int c = 0; c < 3; ++c)
                out[3 * i + c] = a[c] + fx * (a[3 + c] - a[c]);
        }
        take(j, static_cast<const float*>(out));
    }
}

// Fills the grid's padding with its cells mirrored about its edges: the
// light that a kernel would carry beyond an edge comes back in, so none is
// lost.
template <typename Level> void mirror(const Level& level, float* grid)
{
    const auto reflect = [](int i, int n) {
        while (i < 0 || i >= n)
            i = i < 0 ? -1 - i : 2 * n - 1 - i;
        return i;
    };
    const auto columns = static_cast<std::size_t>(level.paddedColumns());
    for (int j = 0; j < level.paddedRows(); ++j) {
        const int from = reflect(j - level.pad, level.rows) + level.pad;
        float* row = grid + 3 * static_cast<std::size_t>(j) * columns;
        const float* source = grid + 3 * static_cast<std::size_t>(from) * columns;
        if (from != j)
            std::copy(source + 3 * level.pad, source + 3 * (level.pad + level.columns), row + 3 * level.pad);
        for (int i = 0; i < level.pad; ++i) {
            const int left = reflect(i - level.pad, level.columns) + level.pad;
            const int right = reflect(level.columns + i, level.columns) + level.pad;
            std::copy(row + 3 * left, row + 3 * left + 3, row + 3 * i);
            std::copy(row + 3 * right, row + 3 * right + 3, row + 3 * (level.pad + level.columns + i));
        }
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
    for (std::size_t k = 0; k < widths.size(); ++k) {
        Level& level = glow.levels[k];
        const int finer = k == 0 ? 1 : glow.levels[k - 1].cell;
        // Each Gaussian spans at least three of its cells.
        level.step = std::max(1, static_cast<int>(sigma * widths[k] / 3.0 / finer));
        level.cell = finer * level.step;
        level.columns = (width + level.cell - 1) / level.cell;
        level.rows = (height + level.cell - 1) / level.cell;
        level.sigma = sigma * widths[k] / level.cell;
        // Four sigmas leave less than 1e-3 of a Gaussian's light beyond.
        level.pad = std::min(static_cast<int>(std::ceil(4.0 * level.sigma)), std::max(level.columns, level.rows));
        level.weight = static_cast<float>(weights[k]);
    }

    // Each pixel's glow is divided by the glow of a picture of ones there.
    FloatImage ones;
    ones.resize(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(ones.row(y), ones.row(y) + 3 * static_cast<std::ptrdiff_t>(width), 1.0f);
    Halation scratch;
    scratch._width = width;
    scratch._height = height;
    scratch.spread(glow, ones);
    glow.gain.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
    const Level& finest = glow.levels[0];
    // The three channels are alike.
    interpolate(finest, scratch._grids[0].data(), finest.cell, width, height, scratch._line, scratch._left,
                scratch._across, [&](int y, const float* g) {
                    float* gain = glow.gain.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width);
                    for (int x = 0; x < width; ++x)
                        gain[x] = glow.strength / g[3 * x];
                });
    return glow;
}

// Each grid's cells take the light of the pixels (or of the next finer
// grid's cells) around them: every pixel's or finer cell's light goes to
// the two cells either side of its centre each way, as the interpolation
// back takes it. That keeps the light's centre where it was, where
// averaging whole blocks would move a dot's glow by up to half a cell.
// Cells next to an edge take more, those beyond it nothing (the glow of
// ones makes up for both).
template <typename Row>
void Halation::downsample(const Level& level, std::vector<float>& grid, int columns, int rows, Row row)
{
    grid.assign(level.floats(), 0.0f);
    if (level.step == 1) {
        for (int j = 0; j < rows; ++j)
            std::copy(row(j), row(j) + 3 * static_cast<std::ptrdiff_t>(columns), grid.data() + level.at(0, j));
        return;
    }
    const float share = 1.0f / static_cast<float>(level.step * level.step);
    cellsBetween(level.step, columns, level.columns, _left, _across);
    const auto cells = 3 * static_cast<std::size_t>(level.columns);
    _line.resize(cells + 3);
    float* across = _line.data();
    for (int j = 0; j < rows; ++j) {
        std::fill(_line.begin(), _line.end(), 0.0f);
        const float* in = row(j);
        for (int i = 0; i < columns; ++i) {
            float* cell = across + 3 * _left[static_cast<std::size_t>(i)];
            const float f = _across[static_cast<std::size_t>(i)];
            for (int c = 0; c < 3; ++c) {
                cell[c] += (1.0f - f) * in[3 * i + c];
                cell[3 + c] += f * in[3 * i + c];
            }
        }
        const double g = cellPosition(j, level.step, level.rows);
        const int j0 = std::min(static_cast<int>(g), std::max(level.rows - 2, 0));
        const auto fy = static_cast<float>(g - j0);
        float* top = grid.data() + level.at(0, j0);
        // With one row the second row's weight is 0 and it lands in the
        // padding, which the mirror then fills.
        float* bottom = top + 3 * static_cast<std::size_t>(level.paddedColumns());
        for (std::size_t f = 0; f < cells; ++f) {
            top[f] += (1.0f - fy) * share * across[f];
            bottom[f] += fy * share * across[f];
        }
    }
}

void Halation::spread(const Glow& glow, const FloatImage& picture)
{
    downsample(glow.levels[0], _grids[0], _width, _height, [&](int y) { return picture.row(y); });
    for (std::size_t k = 1; k < glow.levels.size(); ++k) {
        const Level& finer = glow.levels[k - 1];
        const float* source = _grids[k - 1].data();
        downsample(glow.levels[k], _grids[k], finer.columns, finer.rows,
                   [&](int j) { return source + finer.at(0, j); });
    }
    for (std::size_t k = 0; k < glow.levels.size(); ++k) {
        const Level& level = glow.levels[k];
        float* grid = _grids[k].data();
        mirror(level, grid);
        const std::ptrdiff_t rowFloats = 3 * static_cast<std::ptrdiff_t>(level.paddedColumns());
        _zeros.assign(static_cast<std::size_t>(rowFloats), 0.0f);
        const Recursion recursion(level.sigma);
        filterColumns(recursion, level.weight, grid, level.paddedRows(), rowFloats, _zeros.data());
        filterRows(recursion, grid, level.paddedRows(), level.paddedColumns(), rowFloats);
    }
    // From the coarsest grid down, each grid's glow added to the next
    // finer grid's cells.
    for (std::size_t k = glow.levels.size() - 1; k > 0; --k) {
        const Level& level = glow.levels[k];
        const Level& finer = glow.levels[k - 1];
        float* target = _grids[k - 1].data();
        interpolate(level, _grids[k].data(), level.step, finer.columns, finer.rows, _line, _left, _across,
                    [&](int j, const float* g) {
                        float* cells = target + finer.at(0, j);
                        for (std::ptrdiff_t f = 0; f < 3 * static_cast<std::ptrdiff_t>(finer.columns); ++f)
                            cells[f] += g[f];
                    });
    }
}

void Halation::apply(FloatImage& picture)
{
    for (const Glow& glow : _glows)
        applyGlow(glow, picture);
}

void Halation::applyGlow(const Glow& glow, FloatImage& picture)
{
    spread(glow, picture);
    const float kept = 1.0f - glow.strength;
    const Level& finest = glow.levels[0];
    interpolate(
        finest, _grids[0].data(), finest.cell, _width, _height, _line, _left, _across, [&](int y, const float* g) {
            const float* gain = glow.gain.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(_width);
            float* out = picture.row(y);
            for (int x = 0; x < _width; ++x)
                for (int c = 0; c < 3; ++c)
                    out[3 * x + c] = kept * out[3 * x + c] + gain[x] * g[3 * x + c];
        });
}
