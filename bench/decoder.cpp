// The decoder's inner loop at the default settings: decodeLine per 512-sample
// block, next to the six FFTW executions that one block needs (two forward
// transforms of 256 points, one forward and three inverse transforms of 512),
// on plans made with the same planner flags in the same run.

#include "composite/composite_decoder.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// FFTW's measuring planner: much quicker to plan than the exhaustive one the
// program uses, and the plans it picks are of the same kind. Both benchmarks
// plan with it, so they compare like with like.
constexpr unsigned plannerFlags = fftwMeasure;

// A line of picture with colour and detail, as encoded samples: blanking at
// 60, burst 20 IRE, picture codes around the middle of the range.
std::vector<unsigned char> testLine()
{
    std::vector<unsigned char> line(3 * 910);
    for (std::size_t i = 0; i < line.size(); ++i) {
        const double x = static_cast<double>(i % 910);
        const double chroma = 30 * std::sin(M_PI / 2 * static_cast<double>(i) + x / 90);
        line[i] = static_cast<unsigned char>(130 + 40 * std::sin(x / 37) + chroma);
    }
    return line;
}

void perBlock(benchmark::State& state, int blocks)
{
    state.counters["per_block"] =
        benchmark::Counter(blocks, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_DecodeLine(benchmark::State& state)
{
    CompositeDecoder decoder(plannerFlags);
    const DecoderSettings settings;
    decoder.setParameters(settings);
    decoder.buildFilters();
    decoder.setBurst(initialBurst);
    const std::vector<unsigned char> line = testLine();
    std::vector<unsigned char> rgb(3 * CompositeDecoder::pixelsPerBlock * settings.blocksPerLine);
    for (auto _ : state) {
        decoder.decodeLine(line, 0, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
        benchmark::ClobberMemory();
    }
    perBlock(state, settings.blocksPerLine);
}
BENCHMARK(BM_DecodeLine);

void BM_SixTransformsOfEachBlock(benchmark::State& state)
{
    const FFTWArray<float> composite = FFTWArray<float>::real(512);
    const FFTWArray<float> a = FFTWArray<float>::real(512);
    const FFTWArray<float> b = FFTWArray<float>::real(512);
    const FFTWArray<float> spectrum = FFTWArray<float>::complex(257);
    const FFTWPlan<float> forward512 = FFTWPlan<float>::forward(512, composite, spectrum, plannerFlags);
    const FFTWPlan<float> forward256 = FFTWPlan<float>::forward(256, composite, spectrum, plannerFlags);
    const FFTWPlan<float> inverse512 = FFTWPlan<float>::inverse(512, spectrum, composite, plannerFlags);
    const std::vector<unsigned char> line = testLine();
    std::vector<float> input(512);
    for (int i = 0; i < 512; ++i)
        input[static_cast<std::size_t>(i)] = line[static_cast<std::size_t>(i)];
    const int blocks = DecoderSettings{}.blocksPerLine;
    for (auto _ : state) {
        for (int block = 0; block < blocks; ++block) {
            // Fresh samples for every block, as the decoder fills them (the
            // unnormalised transforms would otherwise grow them to infinity).
            std::copy(input.begin(), input.end(), composite.reals());
            std::copy(input.begin(), input.begin() + 256, a.reals());
            std::copy(input.begin(), input.begin() + 256, b.reals());
            forward256.execute(a.reals(), spectrum.complexes());
            inverse512.execute(spectrum.complexes(), a.reals());
            forward256.execute(b.reals(), spectrum.complexes());
            inverse512.execute(spectrum.complexes(), b.reals());
            forward512.execute(composite.reals(), spectrum.complexes());
            inverse512.execute(spectrum.complexes(), composite.reals());
            benchmark::ClobberMemory();
        }
    }
    perBlock(state, blocks);
}
BENCHMARK(BM_SixTransformsOfEachBlock);

} // namespace
