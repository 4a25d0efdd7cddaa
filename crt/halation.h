#pragma once
// Light that the tube spreads far from where the beam put it: halation
// (electrons scattered back under the glass that light phosphors around
// the spot, a glow about a tenth of the picture wide) and diffusion (the
// face glass scattering the phosphors' light over about a hundredth of
// the width). Each takes the fraction `strength` of every pixel's light
// and spreads it with a radially symmetric kernel, so the total light is
// kept: what the glow adds, the direct picture loses. Near the edges the
// picture is mirrored, so the light a kernel would carry beyond an edge
// comes back in and a flat field stays flat.
//
// The kernel is the sum of three Gaussians of widths sigma, 2 sigma and
// 4 sigma with weights 0.085, 0.315 and 0.600, which follows exp(-r / a)
// with a = 2 sigma within 10 % from r = a / 2 to 4 a; sigma is chosen so
// that the kernel falls to half its height at the radius asked for.
// Each Gaussian is a separable recursive filter, forwards and backwards
// along the rows and down the columns, on its own grid of cells: a
// Gaussian is at least 1.7 of its cells wide, so the wide ones run on
// coarse grids (at 640 pixels across, diffusion's narrowest on cells of
// two pixels, halation's on cells of twenty). Every grid's cells are whole
// blocks of the next finer grid's cells (the finest grid's of pixels).
// The picture's light goes into the finest grid and each coarser grid's
// from the one before, every pixel or cell sharing its light between the
// two cells either side of its centre each way; after the blur each
// coarser grid is interpolated onto the cells of the one before and
// added, the finest grid is divided by the glow of a picture of ones, and
// only it is interpolated back to the pixels. Sharing and interpolating
// each widen a grid's glow by a triangle of half a cell either way, so
// each Gaussian is filtered that much narrower.
//
// The renderer applies it to the whole picture in linear light, after the
// passes and their bleeding and before the mask.

#include "crt/float_image.h"
#include "foundation/processor_features.h"

#include <array>
#include <cstddef>
#include <vector>

class Halation
{
public:
    // The kernel's radius at half height in picture widths.
    static constexpr double halationRadius = 0.1;
    static constexpr double diffusionRadius = 0.01;

    // The weights and widths (in sigmas) of the kernel's Gaussians.
    static constexpr std::array<double, 3> weights = {0.085, 0.315, 0.600};
    static constexpr std::array<double, 3> widths = {1.0, 2.0, 4.0};
    // The kernel's radius at half height in sigmas.
    static double halfHeightRadius();

    // For pictures of width x height pixels; strengths of 0 switch a glow
    // off.
    void build(double halation, double diffusion, int width, int height);
    bool active() const { return !_glows.empty(); }

    // The halation first (it happens behind the glass), then the diffusion.
    void apply(FloatImage& picture);

    // About the memory that build and apply hold for these settings: the
    // glows' tables and the grids they share.
    static std::size_t bytesFor(double halation, double diffusion, int width, int height);

    // The kernels of one vector level, over rows of three floats a cell.
    // Each float is the plain kernel's sum or interpolation, in its order,
    // at every level.
    struct Kernels
    {
        // Cell n of the `cells` of `out` sums the finer cells of `line`
        // from firsts[n - 1] (from firsts[0] for n = 0) up to firsts[n + 1],
        // each times its across (those before firsts[n]) or 1 - across.
        void (*sumCells)(const float* line, const int* firsts, const float* across, int cells, float* out);
        // Finer cell i of the `count` of `out` is a + across[i] x (b - a),
        // with a the cell left[i] of `row` and b the next (a itself in a
        // row of one cell).
        void (*alongRow)(const float* row, const int* left, const float* across, int count, bool oneCell, float* out);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    static void sumCells_scalar(const float* line, const int* firsts, const float* across, int cells, float* out);
    static void sumCells_sse2(const float* line, const int* firsts, const float* across, int cells, float* out);
    static void alongRow_scalar(const float* row, const int* left, const float* across, int count, bool oneCell,
                                float* out);
    static void alongRow_sse2(const float* row, const int* left, const float* across, int count, bool oneCell,
                              float* out);

    // One Gaussian's grid.
    struct Level
    {
        int cell = 1; // pixels per grid cell each way
        int step = 1; // cells of the finer grid per cell each way
        int columns = 0; // grid size
        int rows = 0;
        int pad = 0; // cells of the mirrored picture around the grid
        double sigma = 0.0; // in cells
        float weight = 0.0f;
        int paddedColumns() const { return columns + 2 * pad; }
        int paddedRows() const { return rows + 2 * pad; }
        std::size_t floats() const
        {
            return 3 * static_cast<std::size_t>(paddedColumns()) * static_cast<std::size_t>(paddedRows());
        }
        // The first float of cell (i, j) of the grid proper.
        std::size_t at(int i, int j) const
        {
            return 3
                * (static_cast<std::size_t>(j + pad) * static_cast<std::size_t>(paddedColumns())
                   + static_cast<std::size_t>(i + pad));
        }
    };

    struct Glow
    {
        float strength = 0.0f;
        std::array<Level, 3> levels;
        // For each float of the finest grid proper: the strength over the
        // glow of a picture of ones.
        std::vector<float> gain;
    };

    // The grids of a glow of that radius at half height, in pixels.
    static std::array<Level, 3> levelsFor(double radius, int width, int height);
    static Glow makeGlow(double strength, double radius, int width, int height);
    // The glow of the picture, weighted and summed over the Gaussians, in
    // the finest grid.
    void spread(const Glow& glow, const FloatImage& picture);
    template <typename Row>
    void downsample(const Level& level, std::vector<float>& grid, int columns, int rows, Row row);
    void applyGlow(const Glow& glow, FloatImage& picture);

    std::vector<Glow> _glows;
    int _width = 0;
    int _height = 0;
    double _halation = 0.0;
    double _diffusion = 0.0;
    std::array<std::vector<float>, 3> _grids;
    std::vector<float> _line; // the rows that reach a row of cells, summed
    std::vector<int> _rowLeft;
    std::vector<float> _rowAcross;
    std::vector<int> _rowFirsts;
    std::vector<float> _zeros;
    std::vector<int> _left;
    std::vector<int> _firsts;
    std::vector<float> _across;
    // The rows that the interpolation makes.
    struct Rows
    {
        std::vector<int> left;
        std::vector<float> across;
        std::vector<float> scaled; // a row of the grid times the scale
        std::array<std::vector<float>, 2> along; // two rows of the grid interpolated along the row
        std::array<int, 2> held = {-1, -1}; // the grid rows they hold
    };
    Rows _rows;
    Kernels _kernels = kernelsFor(VectorLevel::scalar);
};
