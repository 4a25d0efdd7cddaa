// Rendering speed of one field at the default settings (640 x 480 output),
// in fields per second on one core.

#include "decoder/crt_renderer.h"

#include <benchmark/benchmark.h>

#include <random>

namespace {

// A field of random light levels over the whole input window.
void fillInput(CRTRenderer& renderer)
{
    std::mt19937 random(6);
    std::uniform_real_distribution<float> level(0.0f, 1.0f);
    FloatImage& input = renderer.inputImage();
    for (int r = 0; r < input.rows(); ++r) {
        float* row = input.row(r);
        for (int f = 0; f < 3 * input.width(); ++f)
            row[f] = level(random);
    }
}

void RenderDefaultField(benchmark::State& state)
{
    CRTRenderer renderer;
    renderer.prepare();
    fillInput(renderer);
    for (auto _ : state) {
        renderer.render();
        benchmark::DoNotOptimize(renderer.outputImage().data());
        benchmark::ClobberMemory();
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}

void PrepareDefaultRenderer(benchmark::State& state)
{
    CRTRenderer renderer;
    float y0 = 0.25f;
    for (auto _ : state) {
        // A new vertical offset every time, as a field of the other parity.
        y0 = y0 == 0.25f ? 0.75f : 0.25f;
        renderer.setOffset(renderer.settings().offsetX, y0);
        renderer.prepare();
        benchmark::DoNotOptimize(renderer.outputImage().data());
    }
}

} // namespace

BENCHMARK(RenderDefaultField)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrepareDefaultRenderer)->Unit(benchmark::kMicrosecond);
