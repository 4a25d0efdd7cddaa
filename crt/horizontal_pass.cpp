/*
 * Turns a beam kernel and a horizontal geometry into weight tables once, then applies those tables
 * to rows of floats. Building runs in three dependent steps: normalised taps per output sample,
 * the span of input columns they touch, and a regrouping into four-lane taps whose positions count
 * from that span's start. The row loop reads only the grouped tables, while the per-sample ones
 * stay behind for lookups through taps. Geometry that fails the checks leaves every sample without
 * taps, so the same steps still run and the rows come out as zeros.
 */
#include "crt/horizontal_pass.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

namespace {

bool isUsable(float support, int outputWidth, float scale, float offset, float separation)
{
    // Written as a negated comparison so that a NaN scale is refused along with zero and negative
    // ones.
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(offset) || !std::isfinite(support)
        || !std::isfinite(separation))
        return false;
    // Bounds the size of any input position: the farthest pixel plus the whole separation, in
    // input columns. The 2 added below leaves room for the extra column that the tap search takes
    // at either end.
    const float reach = (static_cast<float>(outputWidth) + std::fabs(separation)) / scale;
    return isGridExtent(std::fabs(offset) + reach + std::fabs(support) + 2.0f);
}

// The taps of one output sample at input position u: every column within
// the support (found by a search that brackets it), normalised.
struct SampleWeights
{
    int first = 0;
    std::vector<float> weights;
};

SampleWeights sampleWeights(BeamKernelValues& kernel, float support, float u)
{
    SampleWeights result;
    std::vector<float> values;
    float total = 0.0f;
    int first = 0;
    bool started = false;
    // For u = 2.5 and a support of 1 this searches columns 1 to 4, and the distance test keeps 2
    // and 3.
    const int lo = floorIndex(u - support);
    const int hi = floorIndex(u + support) + 1;
    for (int n = lo; n <= hi; ++n) {
        const float distance = u - static_cast<float>(n);
        if (!(std::fabs(distance) <= support))
            continue;
        // The columns within the support are consecutive.
        const Tuple<float, float> value = kernel(distance);
        if (!started) {
            first = n;
            started = true;
        }
        values.push_back(value.first);
        total += value.second;
    }
    // Normalise, then keep the taps from the first to the last non-zero one.
    for (float& value : values)
        value = total == 0.0f ? 0.0f : value / total;
    const auto nonZero = [](float w) { return w != 0.0f; };
    const auto begin = std::find_if(values.begin(), values.end(), nonZero);
    if (begin == values.end())
        return result;
    const auto end = std::find_if(values.rbegin(), values.rend(), nonZero).base();
    // Skipped leading zeros move the first column along: weights 0, 0.5, 0.5, 0 from column 4
    // become two taps from column 5.
    result.first = first + static_cast<int>(begin - values.begin());
    result.weights.assign(begin, end);
    return result;
}

} // namespace

void HorizontalPass::build(const BeamKernel& kernel, float support, int outputWidth, float scale, float offset,
                           float separation, const Shifts& shifts)
{
    _outputWidth = std::max(outputWidth, 0);
    _samples.clear();
    _sampleWeights.clear();
    _groups.clear();
    _tapPositions.clear();
    _tapWeights.clear();
    const float shift = std::max({std::fabs(shifts[0]), std::fabs(shifts[1]), std::fabs(shifts[2])});
    // The second check widens the support by the largest shift, since a shift moves a sample's
    // position by that much.
    if (!isUsable(support, _outputWidth, scale, offset, separation) || !std::isfinite(shift)
        || !isUsable(support + shift, _outputWidth, scale, offset, separation)) {
        // Empty spans, still three per pixel, keep the indexing in taps and buildGroups valid.
        _samples.assign(3 * static_cast<std::size_t>(_outputWidth), Span{0, 0, 0});
    } else {
        buildSampleTaps(kernel, support, scale, offset, separation, shifts);
    }
    // Must come before buildGroups, whose tap positions are relative to _firstColumn.
    findWindow();
    buildGroups();
    _kernels = kernelsFor(vectorLevel());
}

void HorizontalPass::buildSampleTaps(const BeamKernel& kernel, float support, float scale, float offset,
                                     float separation, const Shifts& shifts)
{
    const std::array<float, 3> subPixel = {-separation / 3.0f, 0.0f, separation / 3.0f};
    BeamKernelValues values(kernel);
    for (int x = 0; x < _outputWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
            // Separation is in output pixels, so it is divided by the scale; shifts are already
            // input columns. With x = 10, scale 2, offset 1, separation 0.6 and a red shift of
            // 0.5, red gets (10 - 0.2) / 2 + 1 - 0.5 = 5.4.
            const float u = (static_cast<float>(x) + subPixel[static_cast<std::size_t>(c)]) / scale + offset
                - shifts[static_cast<std::size_t>(c)];
            const SampleWeights taps = sampleWeights(values, support, u);
            // The index is the weights' size before this sample's are appended, so the push has to
            // precede the insert.
            _samples.push_back({taps.first, static_cast<int>(taps.weights.size()), _sampleWeights.size()});
            _sampleWeights.insert(_sampleWeights.end(), taps.weights.begin(), taps.weights.end());
        }
    }
}

void HorizontalPass::findWindow()
{
    _firstColumn = std::numeric_limits<int>::max();
    _endColumn = std::numeric_limits<int>::min();
    for (const Span& sample : _samples) {
        // An empty sample's first is a mere 0 and would drag the window to column 0.
        if (sample.count == 0)
            continue;
        _firstColumn = std::min(_firstColumn, sample.first);
        _endColumn = std::max(_endColumn, sample.first + sample.count);
    }
    if (_firstColumn > _endColumn) {
        _firstColumn = 0;
        _endColumn = 0;
    }
}

// Turns the per-sample taps into per-group taps. Lane l of group g is output
// sample 4g + l; from the group's input float 3m + p it reads the sample's
// channel of column m + (p + l) / 3.
void HorizontalPass::buildGroups()
{
    const int samples = 3 * _outputWidth;
    const int groupCount = (samples + lanes - 1) / lanes;
    for (int g = 0; g < groupCount; ++g) {
        // Group 1 starts at sample 4, a green one, so its phase is 1: lanes 0 and 1 read column m,
        // lanes 2 and 3 column m + 1.
        const int phase = (lanes * g) % 3;
        int mFirst = std::numeric_limits<int>::max();
        int mLast = std::numeric_limits<int>::min();
        for (int l = 0; l < lanes && lanes * g + l < samples; ++l) {
            const Span& sample = _samples[static_cast<std::size_t>(lanes * g + l)];
            if (sample.count == 0)
                continue;
            const int shift = (phase + l) / 3;
            mFirst = std::min(mFirst, sample.first - shift);
            mLast = std::max(mLast, sample.first + sample.count - 1 - shift);
        }
        const std::size_t tapStart = _tapPositions.size();
        for (int m = mFirst; m <= mLast; ++m) {
            std::array<float, lanes> weights = {};
            for (int l = 0; l < lanes && lanes * g + l < samples; ++l) {
                const Span& sample = _samples[static_cast<std::size_t>(lanes * g + l)];
                const int k = m + (phase + l) / 3 - sample.first;
                if (k >= 0 && k < sample.count)
                    weights[static_cast<std::size_t>(l)] = _sampleWeights[sample.index + static_cast<std::size_t>(k)];
            }
            // Columns that no lane uses are dropped, so a group's taps need not be consecutive;
            // hence a stored position for each.
            if (std::all_of(weights.begin(), weights.end(), [](float w) { return w == 0.0f; }))
                continue;
            // With m = 7, _firstColumn = 2 and phase 1 this gives 16, the green float of input
            // pixel 5.
            _tapPositions.push_back(3 * (m - _firstColumn) + phase);
            _tapWeights.insert(_tapWeights.end(), weights.begin(), weights.end());
        }
        // Groups without taps are kept too, so that a run overwrites their output with zeros.
        _groups.push_back({g, static_cast<int>(_tapPositions.size() - tapStart), tapStart});
    }
}

// The returned weights point into _sampleWeights and last only until the next build. x must lie
// within the output width and channel within 0 to 2.
PassTaps HorizontalPass::taps(int x, int channel) const
{
    const Span& sample = _samples[3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(channel)];
    return {sample.first,
            std::span<const float>(_sampleWeights.data() + sample.index, static_cast<std::size_t>(sample.count))};
}

HorizontalPass::Kernels HorizontalPass::kernelsFor(VectorLevel level)
{
    // Where x86Vectors is false the branch is discarded, so the vector kernels need no definition
    // there.
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {run_avx2};
        if (level == VectorLevel::sse2)
            return {run_sse2};
    }
    return {run_scalar};
}

void HorizontalPass::run(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    _kernels.run(*this, input, output, firstRow, endRow);
}

void HorizontalPass::run_scalar(const HorizontalPass& pass, const FloatImage& input, FloatImage& output, int firstRow,
                                int endRow)
{
    for (int r = firstRow; r < endRow; ++r) {
        const float* in = input.row(r);
        float* out = output.row(r);
        for (const Span& group : pass._groups) {
            for (int l = 0; l < lanes; ++l) {
                float sum = 0.0f;
                for (int t = 0; t < group.count; ++t) {
                    const std::size_t tap = group.index + static_cast<std::size_t>(t);
                    // Taps are added in stored order, because float sums depend on it and the
                    // vector kernels must match exactly.
                    sum = sum
                        + pass._tapWeights[lanes * tap + static_cast<std::size_t>(l)] * in[pass._tapPositions[tap] + l];
                }
                out[lanes * group.first + l] = sum;
            }
        }
    }
}
