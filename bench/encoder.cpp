// Encoder throughput: fields per second of encodeField on a random picture
// at each vector level and, for comparison, of the per-sample
// definition; and the whole of cvencode on a 600-frame clip.
#include "composite/composite_encoder.h"
#include "cvencode/encoder_program.h"
#include "foundation/processor_features.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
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
    const auto level = static_cast<VectorLevel>(state.range(0));
    if (level > processorVectorLevels().back()) {
        state.SkipWithError("vector level not available on this processor");
        return;
    }
    const FrameBuffer frame = randomPicture();
    capVectorLevel(level);
    const CompositeEncoder encoder;
    capVectorLevel(VectorLevel::avx2);
    std::vector<unsigned char> samples(composite::samplesPerField);
    int h = 0;
    for (auto _ : state) {
        encoder.encodeField(frame, h, samples.data());
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
        h = (h + 1) % composite::fieldsPerColourCycle;
    }
    state.counters["fields/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(state.iterations() * composite::samplesPerField);
}
// Argument: the vector level of the picture arithmetic (0 scalar, 1 SSE2, 2 AVX2).
BENCHMARK(encodeField)
    ->Arg(int(VectorLevel::avx2))
    ->Arg(int(VectorLevel::sse2))
    ->Arg(int(VectorLevel::scalar))
    ->Unit(benchmark::kMicrosecond);

void sampleByDefinition(benchmark::State& state)
{
    const FrameBuffer frame = randomPicture();
    std::vector<unsigned char> samples(composite::samplesPerField);
    int h = 0;
    for (auto _ : state) {
        for (int i = 0; i < composite::samplesPerField; ++i)
            samples[i] =
                composite::sampleCode(CompositeEncoder::sampleLevel(frame, h * composite::samplesPerField + i));
        benchmark::DoNotOptimize(samples.data());
        benchmark::ClobberMemory();
        h = (h + 1) % composite::fieldsPerColourCycle;
    }
    state.counters["fields/s"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(sampleByDefinition)->Unit(benchmark::kMicrosecond);

} // namespace

// The whole program on a 600-frame 768 x 486 clip (20 s of 30 frames per
// second), made once with ffmpeg in a temporary directory: decoding, frame
// copy, encoding and writing the 143 MB sample file. Argument 0 is an
// uncompressed 24-bit AVI, 1 an MPEG-4 AVI.
namespace {

class ClipDirectory
{
public:
    // The clip of the given kind, made on first use.
    std::string clip(int kind)
    {
        const std::string file = _directory.file(kind == 0 ? "raw.avi" : "mpeg4.avi");
        if (!std::filesystem::exists(file)) {
            const std::string options = kind == 0 ? "-c:v rawvideo -pix_fmt bgr24" : "-c:v mpeg4 -q:v 3";
            const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=768x486:r=30 -frames:v 600 "
                + options + " " + test_support::shellQuoted(file);
            if (std::system(command.c_str()) != 0)
                return std::string();
        }
        return file;
    }

private:
    const test_support::TemporaryDirectory _directory;
};

ClipDirectory& clips()
{
    static ClipDirectory directory;
    return directory;
}

void wholeProgram(benchmark::State& state)
{
    const std::string clip = clips().clip(static_cast<int>(state.range(0)));
    if (clip.empty()) {
        state.SkipWithError("ffmpeg could not make the clip");
        return;
    }
    const char* arguments[] = {"cvencode", clip.c_str()};
    for (auto _ : state) {
        cvencode::Program program;
        program.start(2, arguments);
        if (program.result() != 0) {
            state.SkipWithError("cvencode failed");
            return;
        }
    }
    state.counters["frames/s"] =
        benchmark::Counter(600.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(wholeProgram)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
