#include "crt/halation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <utility>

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

// For each of the n coarser cells, the first of the finer cells whose
// left cell it is, and one past the last finer cell at the end: the finer
// cells from firsts[m] up to firsts[m + 1] have cell m on their left.
void firstOfEach(const std::vector<int>& left, int n, std::vector<int>& firsts)
{
    const auto count = static_cast<int>(left.size());
    firsts.assign(static_cast<std::size_t>(n) + 1, count);
    for (int i = count - 1; i >= 0; --i)
        firsts[static_cast<std::size_t>(left[static_cast<std::size_t>(i)])] = i;
    for (int m = n - 1; m >= 0; --m)
        firsts[static_cast<std::size_t>(m)] =
            std::min(firsts[static_cast<std::size_t>(m)], firsts[static_cast<std::size_t>(m) + 1]);
}

// The grid interpolated at the centres of the cells of a grid `step` times
// as fine (or of the pixels), `columns` x `rows` of them: take(j, top,
// bottom, fy) gets for each row the grid's rows above and below it
// interpolated along the row (three floats per cell) and the fraction of
// the way down from top to bottom, for the caller to finish in one
// contiguous loop. Positions beyond the outer cells' centres take the
// outer cells. `scale`, when given, holds a float for each float of the
// grid proper (rows of three floats per cell), which multiplies it first.
template <typename Level, typename Rows, typename Take>
void interpolate(const Level& level, const float* grid, const float* scale, int step, int columns, int rows, Rows& work,
                 const Halation::Kernels& kernels, Take take)
{
    const auto cells = 3 * static_cast<std::size_t>(level.columns);
    const auto floats = 3 * static_cast<std::size_t>(columns);
    const auto gridRow = [&](int j) {
        const float* row = grid + level.at(0, j);
        if (scale == nullptr)
            return row;
        const float* factor = scale + static_cast<std::size_t>(j) * cells;
        // Vector kernels read a float past the row.
        work.scaled.resize(cells + 4);
        for (std::size_t f = 0; f < cells; ++f)
            work.scaled[f] = row[f] * factor[f];
        return static_cast<const float*>(work.scaled.data());
    };
    if (step == 1) {
        for (int j = 0; j < rows; ++j) {
            const float* row = gridRow(j);
            take(j, row, row, 0.0f);
        }
        return;
    }
    cellsBetween(step, columns, level.columns, work.left, work.across);
    work.held = {-1, -1};
    for (std::vector<float>& along : work.along)
        along.resize(floats);
    const auto along = [&](int j) -> const float* {
        for (std::size_t h = 0; h < 2; ++h)
            if (work.held[h] == j)
                return work.along[h].data();
        // Rows come down the grid: the row above the one asked for is
        // the one to keep.
        const std::size_t h = work.held[0] == j - 1 ? 1 : 0;
        work.held[h] = j;
        const float* row = gridRow(j);
        float* out = work.along[h].data();
        kernels.alongRow(row, work.left.data(), work.across.data(), columns, level.columns == 1, out);
        return out;
    };
    for (int j = 0; j < rows; ++j) {
        const double g = cellPosition(j, step, level.rows);
        const int j0 = std::min(static_cast<int>(g), std::max(level.rows - 2, 0));
        const int j1 = std::min(j0 + 1, level.rows - 1);
        const auto fy = static_cast<float>(g - j0);
        const float* top = along(j0);
        const float* bottom = along(j1);
        take(j, top, bottom, fy);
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
    _kernels = kernelsFor(vectorLevel());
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

std::array<Halation::Level, 3> Halation::levelsFor(double radius, int width, int height)
{
    std::array<Level, 3> levels;
    const double sigma = radius / halfHeightRadius();
    double gridVariance = 0.0; // pixels squared
    for (std::size_t k = 0; k < widths.size(); ++k) {
        Level& level = levels[k];
        const int finer = k == 0 ? 1 : levels[k - 1].cell;
        // Each Gaussian's sigma spans at least 1.7 of its cells: the
        // recursion is still close to a Gaussian there, and the
        // interpolation still smooth.
        level.step = std::max(1, static_cast<int>(sigma * widths[k] / 1.7 / finer));
        level.cell = finer * level.step;
        level.columns = (width + level.cell - 1) / level.cell;
        level.rows = (height + level.cell - 1) / level.cell;
        // Taking the light into a grid's cells and interpolating it back
        // each spread it by a triangle of half a cell's width either way,
        // so by the variance of two of them over the grids down to this
        // one: the Gaussian on the grid is narrower by that much.
        if (level.cell > 1)
            gridVariance += level.cell * level.cell / 3.0;
        const double wanted = sigma * widths[k];
        level.sigma = std::sqrt(std::max(wanted * wanted - gridVariance, 0.25 * level.cell * level.cell)) / level.cell;
        // Four sigmas leave less than 1e-3 of a Gaussian's light beyond.
        level.pad = std::min(static_cast<int>(std::ceil(4.0 * level.sigma)), std::max(level.columns, level.rows));
        level.weight = static_cast<float>(weights[k]);
    }
    return levels;
}

std::size_t Halation::bytesFor(double halation, double diffusion, int width, int height)
{
    if (width <= 0 || height <= 0)
        return 0;
    std::size_t tables = 0;
    std::size_t grids = 0;
    for (const auto& [strength, radius] :
         {std::pair{halation, halationRadius}, std::pair{diffusion, diffusionRadius}}) {
        if (!(strength > 0.0))
            continue;
        const std::array<Level, 3> levels = levelsFor(radius * width, width, height);
        tables += 3 * static_cast<std::size_t>(levels[0].columns) * static_cast<std::size_t>(levels[0].rows);
        std::size_t floats = 0;
        for (const Level& level : levels)
            floats += level.floats();
        grids = std::max(grids, floats);
    }
    return sizeof(float) * (tables + grids);
}

Halation::Glow Halation::makeGlow(double strength, double radius, int width, int height)
{
    Glow glow;
    glow.strength = static_cast<float>(std::min(strength, 1.0));
    glow.levels = levelsFor(radius, width, height);

    // Each glow is divided by the glow of a picture of ones.
    FloatImage ones;
    ones.resize(width, height);
    for (int y = 0; y < height; ++y)
        std::fill(ones.row(y), ones.row(y) + 3 * static_cast<std::ptrdiff_t>(width), 1.0f);
    Halation scratch;
    scratch._kernels = kernelsFor(vectorLevel());
    scratch._width = width;
    scratch._height = height;
    scratch.spread(glow, ones);
    // On the finest grid's cells: a flat field's glow is then flat in
    // every cell, and so between them.
    const Level& finest = glow.levels[0];
    const auto cells = 3 * static_cast<std::size_t>(finest.columns);
    glow.gain.resize(cells * static_cast<std::size_t>(finest.rows));
    for (int j = 0; j < finest.rows; ++j) {
        const float* ones = scratch._grids[0].data() + finest.at(0, j);
        float* gain = glow.gain.data() + static_cast<std::size_t>(j) * cells;
        for (std::size_t f = 0; f < cells; ++f)
            gain[f] = glow.strength / ones[f];
    }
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
    // Every cell of the grid proper is written below and the mirror fills
    // the padding, so the grid is not cleared first.
    grid.resize(level.floats());
    if (level.step == 1) {
        for (int j = 0; j < rows; ++j)
            std::copy(row(j), row(j) + 3 * static_cast<std::ptrdiff_t>(columns), grid.data() + level.at(0, j));
        return;
    }
    // Down the columns first, a row of cells at a time from the few rows
    // that reach it, then along that row; each row or cell sums its own
    // few rows or pixels, so no sum waits for another's.
    const float share = 1.0f / static_cast<float>(level.step * level.step);
    const auto floats = 3 * static_cast<std::size_t>(columns);
    // Vector kernels read a float past the row.
    _line.resize(floats + 4);
    cellsBetween(level.step, rows, level.rows, _rowLeft, _rowAcross);
    firstOfEach(_rowLeft, level.rows, _rowFirsts);
    cellsBetween(level.step, columns, level.columns, _left, _across);
    firstOfEach(_left, level.columns, _firsts);
    for (int j = 0; j < level.rows; ++j) {
        float* line = _line.data();
        std::fill(line, line + floats, 0.0f);
        const int from = _rowFirsts[static_cast<std::size_t>(j)];
        const int to = _rowFirsts[static_cast<std::size_t>(j) + 1];
        for (int y = j > 0 ? _rowFirsts[static_cast<std::size_t>(j) - 1] : from; y < to; ++y) {
            // The rows whose upper cell row is j, and those whose lower
            // one it is.
            const float f = _rowAcross[static_cast<std::size_t>(y)];
            const float w = (y < from ? f : 1.0f - f) * share;
            const float* in = row(y);
            for (std::size_t i = 0; i < floats; ++i)
                line[i] += w * in[i];
        }
        _kernels.sumCells(line, _firsts.data(), _across.data(), level.columns, grid.data() + level.at(0, j));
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
        const auto floats = static_cast<std::ptrdiff_t>(3 * finer.columns);
        interpolate(level, _grids[k].data(), nullptr, level.step, finer.columns, finer.rows, _rows, _kernels,
                    [&](int j, const float* top, const float* bottom, float fy) {
                        float* cells = target + finer.at(0, j);
                        for (std::ptrdiff_t f = 0; f < floats; ++f)
                            cells[f] += top[f] + fy * (bottom[f] - top[f]);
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
    const auto floats = 3 * static_cast<std::ptrdiff_t>(_width);
    interpolate(finest, _grids[0].data(), glow.gain.data(), finest.cell, _width, _height, _rows, _kernels,
                [&](int y, const float* top, const float* bottom, float fy) {
                    float* out = picture.row(y);
                    for (std::ptrdiff_t f = 0; f < floats; ++f)
                        out[f] = kept * out[f] + (top[f] + fy * (bottom[f] - top[f]));
                });
}

void Halation::sumCells_scalar(const float* line, const int* firsts, const float* across, int cells, float* out)
{
    for (int n = 0; n < cells; ++n) {
        const int first = firsts[n];
        const int end = firsts[n + 1];
        float sum[3] = {0.0f, 0.0f, 0.0f};
        for (int i = n > 0 ? firsts[n - 1] : first; i < end; ++i) {
            const float w = i < first ? across[i] : 1.0f - across[i];
            for (int c = 0; c < 3; ++c)
                sum[c] += w * line[3 * i + c];
        }
        for (int c = 0; c < 3; ++c)
            out[3 * n + c] = sum[c];
    }
}

void Halation::alongRow_scalar(const float* row, const int* left, const float* across, int count, bool oneCell,
                               float* out)
{
    for (int i = 0; i < count; ++i) {
        const float* a = row + 3 * left[i];
        const float* b = oneCell ? a : a + 3;
        for (int c = 0; c < 3; ++c)
            out[3 * i + c] = a[c] + across[i] * (b[c] - a[c]);
    }
}

Halation::Kernels Halation::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level != VectorLevel::scalar)
            return {sumCells_sse2, alongRow_sse2};
    }
    return {sumCells_scalar, alongRow_scalar};
}
