// Rendering speed of one field at the default settings (640 x 480 output),
// in fields per second on one core. The resampling costs the same for any
// picture; bleeding costs more the more light the kernels push outside
// 0..1, so four fields are measured: a smooth picture, colour bars (hard
// edges on black), saturated bars over a grey ramp (full-intensity areas,
// whose filtered values lie a rounding step either side of 1, as in a
// saturated test picture) and random noise at full amplitude (the worst
// case). The same fields behind each shadow mask with a long-persistence
// phosphor show what the tube's structure adds to a field.

#include "crt/crt_renderer.h"
#include "crt/phosphor_persistence.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

namespace {

// The renderer's settings with the given mask and pitch.
void setMask(CRTRenderer& renderer, int mask, float size)
{
    CRTRenderer::Settings settings = renderer.settings();
    settings.mask = mask;
    settings.maskSize = size;
    renderer.setSettings(settings);
}

enum class Field { smooth, colourBars, saturatedBars, noise };

// Linear light of channel c of input sample (x, y).
float level(Field field, int x, int y, int c, int columns, int rows, std::mt19937& random)
{
    std::uniform_real_distribution<float> uniform(0.0f, 1.0f);
    if (field == Field::noise)
        return uniform(random);
    if (field == Field::colourBars) {
        // Seven 75 % bars (white, yellow, cyan, green, magenta, red, blue),
        // each channel on (0.522 in linear light) or off.
        const int bars[7] = {7, 6, 3, 2, 5, 4, 1};
        return (bars[x * 7 / columns] >> (2 - c) & 1) != 0 ? 0.522f : 0.0f;
    }
    if (field == Field::saturatedBars) {
        // 100 % bars over the upper two thirds, a ramp from black to white
        // below.
        const int bars[7] = {7, 6, 3, 2, 5, 4, 1};
        if (y < rows * 2 / 3)
            return (bars[x * 7 / columns] >> (2 - c) & 1) != 0 ? 1.0f : 0.0f;
        return static_cast<float>(x * 8 / columns) / 7.0f;
    }
    const auto u = static_cast<float>(x);
    const auto v = static_cast<float>(y);
    return 0.3f + 0.25f * std::sin(u * 0.02f) * std::cos(v * 0.05f) + 0.1f * std::sin(u * 0.3f + v * 0.1f)
        + 0.02f * uniform(random);
}

void fillInput(CRTRenderer& renderer, Field field)
{
    std::mt19937 random(6);
    FloatImage& input = renderer.inputImage();
    for (int y = 0; y < input.rows(); ++y) {
        for (int x = 0; x < input.width(); ++x) {
            for (int c = 0; c < 3; ++c)
                input.row(y)[3 * x + c] = level(field, x, y, c, input.width(), input.rows(), random);
        }
    }
}

// Renders the prepared renderer's field over and over. Rendering changes
// the intermediate and output images only; the input stays the same field.
void timeRenders(benchmark::State& state, CRTRenderer& renderer)
{
    for (auto _ : state) {
        renderer.render();
        benchmark::DoNotOptimize(renderer.outputImage().data());
        benchmark::ClobberMemory();
    }
    state.counters["fields/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void renderDefaultField(benchmark::State& state, Field field)
{
    CRTRenderer renderer;
    renderer.prepare();
    fillInput(renderer, field);
    timeRenders(state, renderer);
}

void RenderSmoothField(benchmark::State& state) { renderDefaultField(state, Field::smooth); }

void RenderColourBars(benchmark::State& state) { renderDefaultField(state, Field::colourBars); }

void RenderSaturatedBars(benchmark::State& state) { renderDefaultField(state, Field::saturatedBars); }

void RenderNoise(benchmark::State& state) { renderDefaultField(state, Field::noise); }

// A field behind mask state.range(0) at a pitch of 3.37 pixels, its glow
// blended strip by strip as the run does.
void renderTubeField(benchmark::State& state, Field field)
{
    CRTRenderer renderer;
    setMask(renderer, static_cast<int>(state.range(0)), 3.37f);
    renderer.prepare();
    fillInput(renderer, field);
    PhosphorPersistence phosphor(PhosphorPersistence::longPersistence, renderer.outputImage().width(),
                                 renderer.outputImage().rows());
    for (auto _ : state) {
        renderer.render([&](FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end) {
            phosphor.blend(picture, first, end);
        });
        benchmark::DoNotOptimize(renderer.outputImage().data());
        benchmark::ClobberMemory();
    }
    state.counters["fields/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void RenderSmoothFieldThroughTheTube(benchmark::State& state) { renderTubeField(state, Field::smooth); }

void RenderSaturatedBarsThroughTheTube(benchmark::State& state) { renderTubeField(state, Field::saturatedBars); }

// Every setting of the face, the guns and the glow at once, behind a
// delta mask: against RenderSmoothField, what the glass costs.
void RenderSmoothFieldThroughTheGlass(benchmark::State& state)
{
    CRTRenderer renderer;
    CRTRenderer::Settings settings = renderer.settings();
    settings.mask = ShadowMask::deltaMask;
    settings.maskSize = 3.37f;
    settings.curvature = 2.0f;
    settings.cornerRadius = 0.05f;
    settings.vignette = 0.5f;
    settings.redConvergence = {0.4f, 0.3f};
    settings.blueConvergence = {-0.6f, -0.2f};
    settings.halation = 0.3f;
    settings.diffusion = 0.3f;
    renderer.setSettings(settings);
    renderer.prepare();
    fillInput(renderer, Field::smooth);
    timeRenders(state, renderer);
}

// The delta mask of the glass row alone, without its phosphor's glow: what
// the glass row costs beyond its mask.
void RenderSmoothFieldBehindADeltaMask(benchmark::State& state)
{
    CRTRenderer renderer;
    setMask(renderer, ShadowMask::deltaMask, 3.37f);
    renderer.prepare();
    fillInput(renderer, Field::smooth);
    timeRenders(state, renderer);
}

// What a renderer costs when a setting changes (the driver's renderers
// settle on their offsets and do not rebuild per field).
void PrepareDefaultRenderer(benchmark::State& state)
{
    CRTRenderer renderer;
    float y0 = 0.25f;
    for (auto _ : state) {
        y0 = y0 == 0.25f ? 0.75f : 0.25f;
        renderer.setOffset(renderer.settings().offsetX, y0);
        renderer.prepare();
        benchmark::DoNotOptimize(renderer.outputImage().data());
    }
}

} // namespace

BENCHMARK(RenderSmoothField)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderColourBars)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderSaturatedBars)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderNoise)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderSmoothFieldThroughTheTube)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderSaturatedBarsThroughTheTube)->DenseRange(1, 3)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderSmoothFieldThroughTheGlass)->Unit(benchmark::kMicrosecond);
BENCHMARK(RenderSmoothFieldBehindADeltaMask)->Unit(benchmark::kMicrosecond);
BENCHMARK(PrepareDefaultRenderer)->Unit(benchmark::kMicrosecond);
