#pragma once
// The renderer's vertical pass: spreads each scanline of the intermediate
// image (already resampled along the lines) over the output rows with the
// scanline profile. Built by the renderer's prepare from the kernel, the
// vertical scale sy (output rows per scanline) and offset y0 (the input row
// of output row 0); run once per field. Each output row is a weighted sum
// of consecutive intermediate rows; a scanline's weights are normalised so
// that in total it deposits sy rows' worth of its value, whatever the beam's
// width, so narrow beams darken the gaps but keep the average brightness.
//
// The taps span the input rows r0 .. r1 - 1, which may start below 0; the
// intermediate image holds input row r at row r - r0.

#include "crt/beam_kernel.h"
#include "crt/float_image.h"
#include "crt/pass_taps.h"
#include "foundation/processor_features.h"

#include <algorithm>
#include <cstddef>
#include <vector>

class VerticalPass
{
public:
    void build(const BeamKernel& kernel, float support, int outputRows, float scale, float offset);

    // Makes the pass read an intermediate image of rows first .. end - 1
    // (at least its own), as passes of the three guns built with different
    // offsets share one image.
    void widen(int first, int end)
    {
        _firstRow = std::min(_firstRow, first);
        _endRow = std::max(_endRow, end);
    }

    // Makes this the three guns' passes in one, reading the rows of all
    // three: each tap holds a weight per channel, 0 where that gun's pass
    // has no tap. Adding those zeros leaves every finite sum as its own
    // gun's pass makes it, so one pass gives what three would.
    void combineGuns(const VerticalPass& red, const VerticalPass& green, const VerticalPass& blue);

    int firstRow() const { return _firstRow; }
    int endRow() const { return _endRow; }
    int outputRows() const { return static_cast<int>(_rows.size()); }
    // The taps of a pass made by build (a combined pass holds a weight per
    // channel on each tap).
    PassTaps taps(int outputRow) const;

    // Output row i = sum over its taps of weight x intermediate row
    // (tap row - r0), for the floats firstFloat .. endFloat - 1 of every
    // row (multiples of 4; a whole row includes its padding), with the
    // kernel that build chose for the vector level. The intermediate image
    // has the output's width and r1 - r0 rows.
    void run(const FloatImage& intermediate, FloatImage& output, std::ptrdiff_t firstFloat,
             std::ptrdiff_t endFloat) const;

    // The kernels of one vector level.
    struct Kernels
    {
        void (*run)(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                    std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
        void (*runGuns)(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                        std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
    };

    // A combined pass's weights per tap: red, green, blue repeated, so that
    // the weights of floats f .. f + 7 start at float f mod 3 of them.
    static constexpr std::size_t gunWeightsPerTap = 12;
    static Kernels kernelsFor(VectorLevel level);

private:
    struct Row
    {
        int first;
        int count;
        std::size_t weightIndex;
    };

    // The kernels of the levels, one float, four floats and eight floats at
    // a time; all give identical results.
    static void run_scalar(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                           std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
    static void run_sse2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                         std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
    static void run_avx2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                         std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
    static void runGuns_scalar(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                               std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
    static void runGuns_sse2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                             std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);
    static void runGuns_avx2(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                             std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat);

    // Calls sumRow(in, weight, count, out) for every output row with taps:
    // its first intermediate row, its weights and its output row; rows
    // without taps get 0. The kernels differ only in sumRow.
    template <typename SumRow>
    void forEachRow(const FloatImage& intermediate, FloatImage& output, std::ptrdiff_t firstFloat,
                    std::ptrdiff_t endFloat, SumRow sumRow) const
    {
        for (int i = 0; i < outputRows(); ++i) {
            const Row& row = _rows[static_cast<std::size_t>(i)];
            float* out = output.row(i);
            if (row.count == 0)
                std::fill(out + firstFloat, out + endFloat, 0.0f);
            else
                sumRow(intermediate.row(row.first - _firstRow), _weights.data() + row.weightIndex, row.count, out);
        }
    }

    std::vector<float> scanlineTotals(BeamKernelValues& kernel, float support, float scale, float offset, int firstN,
                                      int lastN) const;

    Kernels _kernels = kernelsFor(VectorLevel::scalar);
    std::vector<Row> _rows;
    std::vector<float> _weights;
    bool _perGun = false; // _weights hold gunWeightsPerTap a tap
    int _firstRow = 0;
    int _endRow = 0;
};
