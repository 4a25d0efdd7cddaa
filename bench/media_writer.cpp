// MediaWriter::writeFrame of one 640 x 480 field picture, as cvdecode writes
// them, for the default compressor "ulrg" and, for comparison, FFmpeg's own
// encoder of the same format (the reference ours is checked against), Huffyuv
// and uncompressed bitmaps. The pictures: a rendered-looking one (smooth
// gradients, a little noise, sharp edges) and a noisy one of higher entropy.
// The frames go to the null device, so the disk is not measured.
#include "media/media_writer.h"
#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_muxer.h"
#include "media/compressor_table.h"
#include "media/ffmpeg_back_end.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

constexpr int width = 640;
constexpr int height = 480;
constexpr int stride = 3 * width;

// Noise of about +-amplitude from a fixed linear congruential sequence.
struct Noise
{
    std::uint32_t state = 12345;
    int next(int amplitude)
    {
        state = state * 1664525u + 1013904223u;
        return amplitude ? static_cast<int>(state >> 16) % (2 * amplitude + 1) - amplitude : 0;
    }
};

unsigned char clamped(double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)); }

// Gradients across the picture, a bright bar and a dark rectangle with sharp
// edges, plus noise of `amplitude` on every channel.
std::vector<unsigned char> picture(int amplitude)
{
    std::vector<unsigned char> bits(static_cast<size_t>(stride) * height);
    Noise noise;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            double b = 40 + 150.0 * x / width;
            double g = 60 + 120.0 * y / height + 30 * std::sin(x / 50.0);
            double r = 200 - 100.0 * (x + y) / (width + height);
            if (x > 200 && x < 260)
                b = g = r = 235;
            if (y > 300 && y < 400 && x > 350 && x < 600)
                g = r = 20;
            unsigned char* p = &bits[static_cast<size_t>(height - 1 - y) * stride + 3 * x];
            p[0] = clamped(b + noise.next(amplitude));
            p[1] = clamped(g + noise.next(amplitude));
            p[2] = clamped(r + noise.next(amplitude));
        }
    return bits;
}

void writeFrames(benchmark::State& state, const char* compressor, int amplitude)
{
    const std::vector<unsigned char> bits = picture(amplitude);
    try {
        MediaWriter writer;
        writer.open(String("/dev/null"), width, height, 60000, 1001, String(compressor));
        for (auto _ : state)
            writer.writeFrame(bits.data(), stride);
        writer.close();
    } catch (const Exception& e) {
        state.SkipWithError(e.message().toStdString().c_str());
        return;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// FFmpeg's Ut Video encoder has no compressor code, so its back end is
// driven as the writer drives one.
void writeFramesByFFmpegsUtVideo(benchmark::State& state, int amplitude)
{
    const std::vector<unsigned char> bits = picture(amplitude);
    try {
        FFmpegMuxer muxer("/dev/null", "avi", 60000, 1001);
        BackEndSetup setup;
        setup.width = width;
        setup.height = height;
        setup.rateNumerator = 60000;
        setup.rateDenominator = 1001;
        FFmpegBackEnd backEnd(compressorTable::ffmpegUtVideo, setup);
        backEnd.addStreamTo(muxer);
        muxer.open();
        const auto sink = [&](const EncodedPacket& packet) { muxer.writePacket(packet); };
        std::int64_t frame = 0;
        for (auto _ : state)
            backEnd.encode(bits.data(), stride, frame++, sink);
        backEnd.finish(sink);
        muxer.finish();
    } catch (const Exception& e) {
        state.SkipWithError(e.message().toStdString().c_str());
        return;
    }
    state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void UtVideoRendered(benchmark::State& state) { writeFrames(state, "ulrg", 2); }
void UtVideoNoisy(benchmark::State& state) { writeFrames(state, "ulrg", 40); }
void UtVideoClean(benchmark::State& state) { writeFrames(state, "ulrg", 0); }
void FFmpegUtVideoRendered(benchmark::State& state) { writeFramesByFFmpegsUtVideo(state, 2); }
void FFmpegUtVideoNoisy(benchmark::State& state) { writeFramesByFFmpegsUtVideo(state, 40); }
void HuffyuvRendered(benchmark::State& state) { writeFrames(state, "HFYU", 2); }
void UncompressedRendered(benchmark::State& state) { writeFrames(state, "DIB ", 2); }

} // namespace

BENCHMARK(UtVideoRendered)->Unit(benchmark::kMicrosecond);
BENCHMARK(UtVideoNoisy)->Unit(benchmark::kMicrosecond);
BENCHMARK(UtVideoClean)->Unit(benchmark::kMicrosecond);
BENCHMARK(FFmpegUtVideoRendered)->Unit(benchmark::kMicrosecond);
BENCHMARK(FFmpegUtVideoNoisy)->Unit(benchmark::kMicrosecond);
BENCHMARK(HuffyuvRendered)->Unit(benchmark::kMicrosecond);
BENCHMARK(UncompressedRendered)->Unit(benchmark::kMicrosecond);
