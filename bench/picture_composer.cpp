// Encoding speed of one rendered 640 x 480 field into the AVI bitmap, in
// fields per second on one core: the whole rows at once and in the
// renderer's strips of 256 floats. The field (3.7 MB) comes from beyond the core's caches; the program encodes
// each strip (480 KB) just after the renderer wrote it, so the strip
// benchmarks also encode one strip over and over, in the cache, and report
// the time of a field made of such strips.

#include "crt/picture_composer.h"
#include "crt/crt_renderer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

namespace {

// A smooth picture with a little noise, rendered at the default settings.
const FloatImage& renderedField()
{
    static CRTRenderer renderer;
    static const bool rendered = [] {
        renderer.prepare();
        FloatImage& input = renderer.inputImage();
        std::mt19937 random(6);
        std::uniform_real_distribution<float> noise(0.0f, 0.02f);
        for (int y = 0; y < input.rows(); ++y)
            for (int i = 0; i < 3 * input.width(); ++i) {
                const auto u = static_cast<float>(i / 3);
                const auto v = static_cast<float>(y);
                input.row(y)[i] = 0.4f + 0.35f * std::sin(u * 0.02f + static_cast<float>(i % 3)) * std::cos(v * 0.05f)
                    + noise(random);
            }
        renderer.render();
        return true;
    }();
    benchmark::DoNotOptimize(rendered);
    return renderer.outputImage();
}

// strip: floats of each row per call (0: whole rows); inCache: the same
// strip, from float 256 (cut pixels at both ends), every time.
void encodeField(benchmark::State& state, std::ptrdiff_t strip, bool inCache = false)
{
    const FloatImage& output = renderedField();
    const TransferTable table;
    const PictureComposer composer(table, 0, 0);
    const int width = output.width();
    const int rows = output.rows();
    const std::ptrdiff_t stride = (3 * width + 3) & ~3;
    std::vector<unsigned char> bits(static_cast<std::size_t>(stride * rows));
    const Bitmap bitmap{bits.data(), stride, width, rows};
    const std::ptrdiff_t floats = output.rowFloats();
    if (strip == 0)
        strip = floats;
    const std::ptrdiff_t strips = (floats + strip - 1) / strip;
    for (auto _ : state) {
        if (inCache)
            composer.encodeColumns(output, bitmap, strip, 2 * strip);
        else
            for (std::ptrdiff_t first = 0; first < floats; first += strip)
                composer.encodeColumns(output, bitmap, first, std::min(first + strip, floats));
        benchmark::DoNotOptimize(bits.data());
        benchmark::ClobberMemory();
    }
    const double fields = static_cast<double>(state.iterations()) / (inCache ? static_cast<double>(strips) : 1.0);
    state.counters["fields/s"] = benchmark::Counter(fields, benchmark::Counter::kIsRate);
}

void EncodeWholeRows(benchmark::State& state) { encodeField(state, 0); }

void EncodeStrips(benchmark::State& state) { encodeField(state, 256); }

void EncodeStripInCache(benchmark::State& state) { encodeField(state, 256, true); }

} // namespace

BENCHMARK(EncodeWholeRows)->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodeStrips)->Unit(benchmark::kMicrosecond);
BENCHMARK(EncodeStripInCache)->Unit(benchmark::kMicrosecond);
