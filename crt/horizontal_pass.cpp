#include "crt/horizontal_pass.h"

#include "foundation/processor_features.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

constexpr int lanes = 4;

bool isUsable(float support, int outputWidth, float scale, float offset, float separation)
{
    if (!(scale > 0.0f) || !std::isfinite(scale) || !std::isfinite(offset) || !std::isfinite(support)
        || !std::isfinite(separation))
        return false;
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

SampleWeights sampleWeights(const BeamKernel& kernel, float support, float u)
{
    SampleWeights result;
    std::vector<float> values;
    float total = 0.0f;
    int first = 0;
    bool started = false;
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
    result.first = first + static_cast<int>(begin - values.begin());
    result.weights.assign(begin, end);
    return result;
}

} // namespace

void HorizontalPass::build(const BeamKernel& kernel, float support, int outputWidth, float scale, float offset,
                           float separation)
{
    _outputWidth = std::max(outputWidth, 0);
    _samples.clear();
    _sampleWeights.clear();
    _groups.clear();
    _tapPositions.clear();
    _tapWeights.clear();
    if (!isUsable(support, _outputWidth, scale, offset, separation)) {
        _samples.assign(3 * static_cast<std::size_t>(_outputWidth), Span{0, 0, 0});
    } else {
        buildSampleTaps(kernel, support, scale, offset, separation);
    }
    findWindow();
    buildGroups();
}

void HorizontalPass::buildSampleTaps(const BeamKernel& kernel, float support, float scale, float offset,
                                     float separation)
{
    const std::array<float, 3> subPixel = {-separation / 3.0f, 0.0f, separation / 3.0f};
    for (int x = 0; x < _outputWidth; ++x) {
        for (int c = 0; c < 3; ++c) {
            const float u = (static_cast<float>(x) + subPixel[static_cast<std::size_t>(c)]) / scale + offset;
            const SampleWeights taps = sampleWeights(kernel, support, u);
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
            if (std::all_of(weights.begin(), weights.end(), [](float w) { return w == 0.0f; }))
                continue;
            _tapPositions.push_back(3 * (m - _firstColumn) + phase);
            _tapWeights.insert(_tapWeights.end(), weights.begin(), weights.end());
        }
        _groups.push_back({g, static_cast<int>(_tapPositions.size() - tapStart), tapStart});
    }
}

PassTaps HorizontalPass::taps(int x, int channel) const
{
    const Span& sample = _samples[3 * static_cast<std::size_t>(x) + static_cast<std::size_t>(channel)];
    return {sample.first,
            std::span<const float>(_sampleWeights.data() + sample.index, static_cast<std::size_t>(sample.count))};
}

void HorizontalPass::run(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    runWide(input, output, firstRow, endRow);
}

void HorizontalPass::runScalar(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    for (int r = firstRow; r < endRow; ++r) {
        const float* in = input.row(r);
        float* out = output.row(r);
        for (const Span& group : _groups) {
            for (int l = 0; l < lanes; ++l) {
                float sum = 0.0f;
                for (int t = 0; t < group.count; ++t) {
                    const std::size_t tap = group.index + static_cast<std::size_t>(t);
                    sum = sum + _tapWeights[lanes * tap + static_cast<std::size_t>(l)] * in[_tapPositions[tap] + l];
                }
                out[lanes * group.first + l] = sum;
            }
        }
    }
}

#if defined(__SSE2__)

namespace {

// Several rows share each group's taps: the weights are loaded once for all
// of them, and their sums are independent, which keeps the adders busy
// while one sum waits for its previous addition.
constexpr int rowsTogether = 8;

} // namespace

void HorizontalPass::runVector(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    const std::ptrdiff_t inStride = input.rowFloats();
    const std::ptrdiff_t outStride = output.rowFloats();
    int r = firstRow;
    for (; r + rowsTogether <= endRow; r += rowsTogether) {
        const float* in = input.row(r);
        float* out = output.row(r);
        for (const Span& group : _groups) {
            const int* position = _tapPositions.data() + group.index;
            const float* weight = _tapWeights.data() + lanes * group.index;
            __m128 sum[rowsTogether];
            for (__m128& s : sum)
                s = _mm_setzero_ps();
            for (int t = 0; t < group.count; ++t) {
                const __m128 w = _mm_loadu_ps(weight + lanes * t);
                const float* at = in + position[t];
                for (int k = 0; k < rowsTogether; ++k)
                    sum[k] = _mm_add_ps(sum[k], _mm_mul_ps(w, _mm_loadu_ps(at + k * inStride)));
            }
            float* to = out + lanes * group.first;
            for (int k = 0; k < rowsTogether; ++k)
                _mm_store_ps(to + k * outStride, sum[k]);
        }
    }
    for (; r < endRow; ++r) {
        const float* in = input.row(r);
        float* out = output.row(r);
        for (const Span& group : _groups) {
            const int* position = _tapPositions.data() + group.index;
            const float* weight = _tapWeights.data() + lanes * group.index;
            __m128 sum = _mm_setzero_ps();
            for (int t = 0; t < group.count; ++t)
                sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(weight + lanes * t), _mm_loadu_ps(in + position[t])));
            _mm_store_ps(out + lanes * group.first, sum);
        }
    }
}

#else

void HorizontalPass::runVector(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    runScalar(input, output, firstRow, endRow);
}

#endif

#if defined(__x86_64__)

namespace {

// Two rows' groups in one register, the row below in the upper half.
__attribute__((target("avx2"))) __m256 loadPair(const float* at, std::ptrdiff_t stride)
{
    return _mm256_insertf128_ps(_mm256_castps128_ps256(_mm_loadu_ps(at)), _mm_loadu_ps(at + stride), 1);
}

} // namespace

void HorizontalPass::runWide(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    if (!processorHasAvx2()) {
        runVector(input, output, firstRow, endRow);
        return;
    }
    int r = firstRow;
    for (; r + 8 <= endRow; r += 8)
        runEightRows(input.row(r), input.rowFloats(), output.row(r), output.rowFloats());
    runVector(input, output, r, endRow);
}

// Eight rows from `in` to `out`, each group's sums for two rows at a time
// (the second row in the upper half of a register).
__attribute__((target("avx2"))) void HorizontalPass::runEightRows(const float* in, std::ptrdiff_t inStride,
                                                                  float* out, std::ptrdiff_t outStride) const
{
    constexpr int pairs = 4;
    for (const Span& group : _groups) {
        const int* position = _tapPositions.data() + group.index;
        const float* weight = _tapWeights.data() + lanes * group.index;
        __m256 sum[pairs];
        for (__m256& s : sum)
            s = _mm256_setzero_ps();
        for (int t = 0; t < group.count; ++t) {
            const __m256 w = _mm256_broadcast_ps(reinterpret_cast<const __m128*>(weight + lanes * t));
            const float* at = in + position[t];
            for (int k = 0; k < pairs; ++k)
                sum[k] = _mm256_add_ps(sum[k], _mm256_mul_ps(w, loadPair(at + 2 * k * inStride, inStride)));
        }
        float* to = out + lanes * group.first;
        for (int k = 0; k < pairs; ++k) {
            _mm_store_ps(to + 2 * k * outStride, _mm256_castps256_ps128(sum[k]));
            _mm_store_ps(to + (2 * k + 1) * outStride, _mm256_extractf128_ps(sum[k], 1));
        }
    }
}

#else

void HorizontalPass::runWide(const FloatImage& input, FloatImage& output, int firstRow, int endRow) const
{
    runVector(input, output, firstRow, endRow);
}

#endif
