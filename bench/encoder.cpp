// Encoder throughput: fields per second of encodeField on a random picture
// with each set of vector lanes, and, for comparison, of the per-sample
// definition.
#include "encoder/composite_encoder.h"

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

namespace {

FrameBuffer randomPicture()
{
    FrameBuffer frame(768, 525);
    std::mt19937 random(1);
    for (int r = 0; r < frame.height(); ++r)
        for (int c = 0; c < frame.stride(); ++c)
            frame.row(r)[c] = static_cast<unsigned char>(random());
    return frame;
}

void encodeField(benchmark::State& state)
{
    const auto lanes = static_cast<PictureCoder::Lanes>(state.range(0));
    if (!PictureCoder::available(lanes)) {
        state.SkipWithError("lanes not available on this processor");
        return;
    }
    const FrameBuffer frame = randomPicture();
    const CompositeEncoder encoder(lanes);
    std::vector<unsigned char> samples(composite::samplesPerField);
    int h = 0;
    for (auto _ : state) {
        encoder.encodeField(frame, h, samples.data());
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
        h = (h + 1) % composite::fieldsPerColourCycle;
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * composite::samplesPerField);
}
// Argument: the lanes of the picture arithmetic (0 scalar, 1 SSE2, 2 AVX2).
BENCHMARK(encodeField)->Arg(int(PictureCoder::Lanes::avx2))->Arg(int(PictureCoder::Lanes::sse2))
    ->Arg(int(PictureCoder::Lanes::scalar))->Unit(benchmark::kMicrosecond);

void sampleByDefinition(benchmark::State& state)
{
    const FrameBuffer frame = randomPicture();
    std::vector<unsigned char> samples(composite::samplesPerField);
    int h = 0;
    for (auto _ : state) {
        for (int i = 0; i < composite::samplesPerField; ++i)
            samples[i] = composite::sampleCode(
                CompositeEncoder::sampleLevel(frame, h * composite::samplesPerField + i));
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
        h = (h + 1) % composite::fieldsPerColourCycle;
    }
    state.counters["fields/s"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                    benchmark::Counter::kIsRate);
}
BENCHMARK(sampleByDefinition)->Unit(benchmark::kMicrosecond);

} // namespace
