/*
 * Resamples an image vertically: every output row is a weighted sum of neighbouring input rows.
 * build turns a beam kernel, its support and the row scale into taps, a run of input rows for each
 * output row with the weights stored end to end in _weights. combineGuns merges three such passes
 * into one whose taps carry separate weights for each channel. run then picks the matching kernel
 * by _perGun and works on a range of floats within the rows, so build or combineGuns has to come
 * first.
 */
#include "crt/vertical_pass.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// The candidate input rows of one output row.
struct RowRange
{
    float position; // J, the output row's position in input rows
    // Both ends are inclusive.
    int lo;
    int hi;
};

bool isUsable(float support, int outputRows, float scale, float offset)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(offset) || !std::isfinite(support))
        return false;
    // A bound on how far any row number can lie from 0: 1080 rows at scale 4.5 with offset 0 and
    // support 1.5 give 240 + 1.5 + 2 = 243.5. Both limits keep the later conversions to int in
    // range.
    const float extent = std::fabs(offset) + static_cast<float>(outputRows) / scale + std::fabs(support) + 2.0f;
    // The scanline totals count output rows within reach of a scanline.
    return isGridExtent(extent) && extent * scale < 536870912.0f;
}

std::vector<RowRange> rowRanges(float support, int outputRows, float scale, float offset)
{
    std::vector<RowRange> ranges;
    ranges.reserve(static_cast<std::size_t>(outputRows));
    for (int i = 0; i < outputRows; ++i) {
        const float step = static_cast<float>(i) / scale;
        // A row exactly at the support's edge on either side takes part, so
        // that a kernel that ends there (the nearest row, profile 5) weighs
        // both rows of a tie alike and the scanline stays centred.
        ranges.push_back({step + offset, floorIndex(offset - support + step), floorIndex(support + offset + step)});
    }
    return ranges;
}

} // namespace

// G(n) for every input row n from firstN to lastN: the total that scanline n
// would deposit on an unbounded grid of output rows, counting every output
// position k within reach whether or not it is a row of the picture.
std::vector<float> VerticalPass::scanlineTotals(BeamKernelValues& kernel, float support, float scale, float offset,
                                                int firstN, int lastN) const
{
    std::vector<float> totals;
    totals.reserve(static_cast<std::size_t>(lastN - firstN + 1));
    for (int n = firstN; n <= lastN; ++n) {
        const float row = static_cast<float>(n);
        // The casts truncate toward zero, so an end may fall just outside the reach, and the
        // distance test drops it. With support 1, scale 4.5 and offset 0, scanline 2 runs from k =
        // 4 to 13; k = 4 lies 1.11 away and is left out.
        const int kFirst = static_cast<int>((row - support - offset) * scale);
        const int kLast = static_cast<int>((row + support - offset) * scale);
        float total = 0.0f;
        for (int k = kFirst; k <= kLast; ++k) {
            const float distance = static_cast<float>(k) / scale + offset - row;
            if (std::fabs(distance) <= support)
                total += kernel(distance).second;
        }
        totals.push_back(total);
    }
    return totals;
}

void VerticalPass::build(const BeamKernel& beam, float support, int outputRows, float scale, float offset)
{
    BeamKernelValues kernel(beam);
    _kernels = kernelsFor(vectorLevel());
    // Clearing everything first lets the same object be built again and leaves a valid empty pass
    // on the early returns.
    _rows.clear();
    _weights.clear();
    _perGun = false;
    _firstRow = 0;
    _endRow = 0;
    if (outputRows <= 0)
        return;
    if (!isUsable(support, outputRows, scale, offset)) {
        // Every output row still gets an entry, with no taps, so that lookups by row number hold.
        _rows.assign(static_cast<std::size_t>(outputRows), Row{0, 0, 0});
        return;
    }

    const std::vector<RowRange> ranges = rowRanges(support, outputRows, scale, offset);
    int firstN = ranges.front().lo;
    int lastN = ranges.front().hi;
    for (const RowRange& range : ranges) {
        firstN = std::min(firstN, range.lo);
        lastN = std::max(lastN, range.hi);
    }
    // The totals cover the union of all ranges, which makes the index n - firstN below valid for
    // every candidate. The maximum guarantees at least one total.
    const std::vector<float> totals = scanlineTotals(kernel, support, scale, offset, firstN, std::max(firstN, lastN));

    // Start values for the running minimum and maximum; at least one output row follows and
    // replaces both.
    _firstRow = std::numeric_limits<int>::max();
    _endRow = std::numeric_limits<int>::min();
    std::vector<float> rowWeights;
    for (const RowRange& range : ranges) {
        // Weights of the candidate rows; the taps run from the first to the
        // last non-zero one.
        rowWeights.clear();
        int first = 0;
        int last = -1;
        // Zeros before the first weight are skipped and those after it kept, since a later tap may
        // follow. Values 0, 0.3, 0, 0.5, 0 for rows 10 to 14 give first 11 and last 13; four
        // weights are collected and count = 3 cuts off the trailing zero.
        for (int n = range.lo; n <= range.hi; ++n) {
            const float distance = range.position - static_cast<float>(n);
            const float value = std::fabs(distance) <= support ? kernel(distance).first : 0.0f;
            if (value == 0.0f) {
                if (last >= first)
                    rowWeights.push_back(0.0f);
                continue;
            }
            if (last < first)
                first = n;
            const float total = totals[static_cast<std::size_t>(n - firstN)];
            // Divides by the total of the input row, not of the output row, so that each scanline
            // is normalised on its own: scale 4, value 0.5 and total 2 give weight 1. A zero total
            // gives 0 instead of a division by zero.
            rowWeights.push_back(total == 0.0f ? 0.0f : scale * value / total);
            last = n;
        }
        if (last < first) {
            // No light reaches this row: one tap of weight 0.
            first = range.hi;
            last = range.hi;
            rowWeights.assign(1, 0.0f);
        }
        const int count = last - first + 1;
        // The row keeps an index, not a pointer, because _weights may move as it grows. The index
        // has to be taken before the insert.
        _rows.push_back({first, count, _weights.size()});
        _weights.insert(_weights.end(), rowWeights.begin(), rowWeights.begin() + count);
        _firstRow = std::min(_firstRow, first);
        _endRow = std::max(_endRow, last + 1);
    }
}

// The three passes must come from build, with one weight per tap, and red and blue need at least
// as many rows as green. None of them may be this object, whose rows are cleared before the others
// are read.
void VerticalPass::combineGuns(const VerticalPass& red, const VerticalPass& green, const VerticalPass& blue)
{
    _kernels = green._kernels;
    _rows.clear();
    _weights.clear();
    _perGun = true;
    _firstRow = std::min({red._firstRow, green._firstRow, blue._firstRow});
    _endRow = std::max({red._endRow, green._endRow, blue._endRow});
    const VerticalPass* guns[3] = {&red, &green, &blue};
    for (int i = 0; i < green.outputRows(); ++i) {
        int first = std::numeric_limits<int>::max();
        int end = std::numeric_limits<int>::min();
        for (const VerticalPass* gun : guns) {
            const Row& row = gun->_rows[static_cast<std::size_t>(i)];
            if (row.count == 0)
                continue;
            first = std::min(first, row.first);
            end = std::max(end, row.first + row.count);
        }
        // Red on rows 4 to 6, green on 5 to 7 and blue on 5 to 6 give first 4, end 8 and count 4.
        // If no gun has taps, the comparison also keeps the two extreme start values from being
        // subtracted, which would overflow.
        const int count = end > first ? end - first : 0;
        if (count == 0)
            first = 0;
        const std::size_t at = _weights.size();
        _rows.push_back({first, count, at});
        // The zeros stand for the input rows of the union that a gun does not reach.
        _weights.resize(at + static_cast<std::size_t>(count) * gunWeightsPerTap, 0.0f);
        for (std::size_t channel = 0; channel < 3; ++channel) {
            const VerticalPass& gun = *guns[channel];
            const Row& row = gun._rows[static_cast<std::size_t>(i)];
            for (int t = 0; t < row.count; ++t) {
                // Shifts the gun's own tap to its place in the union. The inner loop repeats the
                // weight at every third float, so green fills 1, 4, 7 and so on up to the tap's
                // length.
                float* tap = _weights.data() + at + static_cast<std::size_t>(row.first - first + t) * gunWeightsPerTap;
                for (std::size_t k = channel; k < gunWeightsPerTap; k += 3)
                    tap[k] = gun._weights[row.weightIndex + static_cast<std::size_t>(t)];
            }
        }
    }
}

// The span holds one float per tap, which is the layout build writes. It points into _weights, so
// the next build or combineGuns ends its validity.
PassTaps VerticalPass::taps(int outputRow) const
{
    const Row& row = _rows[static_cast<std::size_t>(outputRow)];
    return {row.first, std::span<const float>(_weights.data() + row.weightIndex, static_cast<std::size_t>(row.count))};
}

VerticalPass::Kernels VerticalPass::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {run_avx2, runGuns_avx2};
        if (level == VectorLevel::sse2)
            return {run_sse2, runGuns_sse2};
    }
    return {run_scalar, runGuns_scalar};
}

void VerticalPass::run(const FloatImage& intermediate, FloatImage& output, std::ptrdiff_t firstFloat,
                       std::ptrdiff_t endFloat) const
{
    (_perGun ? _kernels.runGuns : _kernels.run)(*this, intermediate, output, firstFloat, endFloat);
}

void VerticalPass::run_scalar(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                              std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat)
{
    const std::ptrdiff_t stride = intermediate.rowFloats();
    const auto sumRow = [&](const float* in, const float* weight, int count, float* out) {
        // The first tap assigns instead of adding, so the output's old contents do not matter. The
        // others add in tap order, each one input row further down.
        for (std::ptrdiff_t f = firstFloat; f < endFloat; ++f)
            out[f] = weight[0] * in[f];
        for (int t = 1; t < count; ++t) {
            in += stride;
            for (std::ptrdiff_t f = firstFloat; f < endFloat; ++f)
                out[f] = out[f] + weight[t] * in[f];
        }
    };
    pass.forEachRow(intermediate, output, firstFloat, endFloat, sumRow);
}

// Float f of a row is channel f mod 3, whose weight is float f mod 3 of a
// tap's.
void VerticalPass::runGuns_scalar(const VerticalPass& pass, const FloatImage& intermediate, FloatImage& output,
                                  std::ptrdiff_t firstFloat, std::ptrdiff_t endFloat)
{
    const std::ptrdiff_t stride = intermediate.rowFloats();
    // A range may start in the middle of a pixel: firstFloat 7 gives phase 1, so the first float
    // takes the green weight and c then cycles 2, 0, 1.
    const std::ptrdiff_t phase = firstFloat % 3;
    const auto sumRow = [&](const float* in, const float* weight, int count, float* out) {
        for (std::ptrdiff_t f = firstFloat, c = phase; f < endFloat; ++f, c = c == 2 ? 0 : c + 1)
            out[f] = weight[c] * in[f];
        for (int t = 1; t < count; ++t) {
            in += stride;
            const float* w = weight + static_cast<std::size_t>(t) * gunWeightsPerTap;
            for (std::ptrdiff_t f = firstFloat, c = phase; f < endFloat; ++f, c = c == 2 ? 0 : c + 1)
                out[f] = out[f] + w[c] * in[f];
        }
    };
    pass.forEachRow(intermediate, output, firstFloat, endFloat, sumRow);
}
