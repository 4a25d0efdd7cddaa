// The whole of cvdecode at the default settings on 600 fields (ten seconds
// of a 59.94 Hz signal): configuration, reading and syncing, decoding,
// rendering, and writing the lossless AVI file, in fields per second, with
// the threads setting at 1 (the loop on the calling thread), 2, 4 and 8
// workers and one per available processor (0), with the speed-up over 1
// and the peak resident memory of the run. The fields come from two of ffmpeg's test pictures through
// cvencode, made once in a temporary directory: a moving picture of fully
// saturated colours and fine detail (testsrc2, the hard case, where much
// of the rendered light lies outside 0..1 and has to bleed) and still
// colour bars (smptebars, closer to ordinary pictures). The
// wisdom is kept between benchmark runs in the temporary folder, and an
// untimed first run plans it when it is missing, so the timed runs import
// it as any later run of the program does.
//
// A further pair of rows compares a video decoded in one command with the
// same signal read from a sample file: ten seconds of a 1280 x 720 H.264
// clip at 29.97 frames per second with stereo AAC sound (testsrc2 and a
// tone), shown at the fields' times and fitted into the picture, against
// the sample file that cvencode makes of it with the same settings. The
// one command also decodes the video, scales it, encodes the signal and
// writes the sound, on threads of its own beside the workers: with every
// processor busy, its speed as a share of the sample file's is bounded by
// the processor time those threads take beside the workers'.
#include "cvdecode/decoder_program.h"
#include "cvencode/encoder_program.h"
#include "foundation/platform/processors.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <utility>

namespace {

constexpr int fields = 600;

class Workspace
{
public:
    explicit Workspace(std::string source)
        : _source(std::move(source)),
          _wisdom((std::filesystem::temp_directory_path() / "cvdecode-bench-wisdom").string())
    {}

    // The configuration that decodes the 600 fields with `threads` and the
    // further `settings` (named by `name`), made on first use; empty when
    // the fields could not be made.
    std::string configuration(int threads, const std::string& name = "", const std::string& settings = "")
    {
        const std::string config = _directory.file("bench" + name + std::to_string(threads) + ".config");
        if (std::filesystem::exists(config))
            return config;
        const std::string base = baseConfiguration();
        if (base.empty())
            return std::string();
        std::ofstream(config) << "include \"" << base << "\";\nthreads = " << threads << ";\n" << settings;
        return config;
    }

    // The file that every decode writes.
    std::string output() const { return _directory.file("clip.avi.ntsc.avi"); }

    static bool decode(const std::string& config)
    {
        const char* arguments[] = {"cvdecode", config.c_str()};
        cvdecode::Program program;
        program.start(2, arguments);
        return program.result() == 0;
    }

private:
    std::string baseConfiguration()
    {
        const std::string config = _directory.file("bench.config");
        if (std::filesystem::exists(config))
            return config;
        const std::string clip = _directory.file("clip.avi");
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + _source + "=s=768x486:r=30 -frames:v "
            + std::to_string(fields) + " -c:v rawvideo -pix_fmt bgr24 " + test_support::shellQuoted(clip);
        if (std::system(command.c_str()) != 0)
            return std::string();
        const char* encode[] = {"cvencode", clip.c_str()};
        cvencode::Program encoder;
        encoder.start(2, encode);
        if (encoder.result() != 0)
            return std::string();
        std::filesystem::remove(clip);
        std::ofstream(config) << "inputNTSC = \"" << clip << ".ntsc\";\nfftWisdom = \"" << _wisdom << "\";\n";
        if (!decode(config)) // plans when there is no wisdom yet
            return std::string();
        return config;
    }

    const test_support::TemporaryDirectory _directory;
    const std::string _source;
    const std::string _wisdom;
};

// The peak resident memory of the process since the last reset, in bytes
// (Linux: VmHWM, which writing 5 to clear_refs resets).
void resetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

double peakMemory()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stod(line.substr(6)) * 1024;
    return 0;
}

// Decodes with `config` once per iteration, writing `output`, and reports
// the fields per second, the peak memory and the workers.
void timeDecodes(benchmark::State& state, const std::string& config, const std::string& output, int threads)
{
    resetPeakMemory();
    for (auto _ : state) {
        // Each run writes a new file, as a user's run does: replacing the
        // previous run's file would add the file system's work of freeing
        // it (and, on ext4, of flushing the new one on close) to the time.
        state.PauseTiming();
        std::filesystem::remove(output);
        state.ResumeTiming();
        if (!Workspace::decode(config)) {
            state.SkipWithError("cvdecode failed");
            return;
        }
    }
    state.counters["fields/s"] =
        benchmark::Counter(double(fields) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["peak MB"] = peakMemory() / 1e6;
    state.counters["workers"] = threads == 0 ? availableProcessors() : threads;
}

void wholeProgram(benchmark::State& state, Workspace& workspace, const std::string& name = "",
                  const std::string& settings = "")
{
    const int threads = static_cast<int>(state.range(0));
    const std::string config = workspace.configuration(threads, name, settings);
    if (config.empty()) {
        state.SkipWithError("the sample file could not be made");
        return;
    }
    timeDecodes(state, config, workspace.output(), threads);
}

// The speed-up over one thread, from the rates the counters report: the
// run with threads 1 comes first and leaves its rate to the others. The
// video's rows also show their speed as a share of the sample file's at
// the same threads ("of file"), whose rows come first.
class SpeedUpReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        std::vector<Run> shown = runs;
        for (Run& run : shown) {
            const auto rate = run.counters.find("fields/s");
            if (rate == run.counters.end() || run.error_occurred)
                continue;
            const std::string picture = run.run_name.function_name;
            const double fieldsPerSecond = rate->second.value;
            if (run.run_name.args == "threads:1")
                _single[picture] = fieldsPerSecond;
            if (_single.count(picture) != 0)
                run.counters["speed-up"] = fieldsPerSecond / _single[picture];
            const std::string threads = run.run_name.args;
            if (picture == "holidaySignalFromSampleFile")
                _sampleFile[threads] = fieldsPerSecond;
            if (picture == "holidayVideoInOneCommand" && _sampleFile.count(threads) != 0)
                run.counters["of file"] = fieldsPerSecond / _sampleFile[threads];
        }
        ConsoleReporter::ReportRuns(shown);
    }

private:
    std::map<std::string, double> _single;
    std::map<std::string, double> _sampleFile; // by the threads of the row
};

void movingTestPicture(benchmark::State& state)
{
    static Workspace workspace("testsrc2");
    wholeProgram(state, workspace);
}

Workspace& barsWorkspace()
{
    static Workspace workspace("smptebars");
    return workspace;
}

void colourBars(benchmark::State& state) { wholeProgram(state, barsWorkspace()); }

// The tube's structure at its dearest: a delta mask and the long glow.
void colourBarsBehindADeltaMaskWithGlow(benchmark::State& state)
{
    wholeProgram(state, barsWorkspace(), "tube", "mask = 3;\nmaskSize = 3.37;\nphosphor = 2;\n");
}

// The glass and the guns: a curved face with rounded, darkened corners,
// both guns misconverged, halation and diffusion, behind the delta mask.
const char* const glassSettings = "mask = 3;\nmaskSize = 3.37;\ncurvature = 2;\ncornerRadius = 0.05;\nvignette = 0.5;\n"
                                  "redConvergence = {0.4, 0.3};\nblueConvergence = {-0.6, -0.2};\nhalation = 0.3;\n"
                                  "diffusion = 0.3;\n";

void colourBarsThroughTheGlass(benchmark::State& state)
{
    wholeProgram(state, barsWorkspace(), "glass", glassSettings);
}

// The holiday clip and the sample file of its signal, made once.
class VideoWorkspace
{
public:
    VideoWorkspace() : _wisdom((std::filesystem::temp_directory_path() / "cvdecode-bench-wisdom").string()) {}

    // The configuration that decodes the video (or its sample file) with
    // `threads`; empty when the files could not be made.
    std::string configuration(bool video, int threads)
    {
        return made() ? writeConfiguration(video, threads) : std::string();
    }
    std::string input(bool video) const { return _directory.file(video ? "holiday.mp4" : "holiday.ntsc"); }

private:
    std::string writeConfiguration(bool video, int threads) const
    {
        const std::string config =
            _directory.file(std::string(video ? "video" : "signal") + std::to_string(threads) + ".config");
        std::ofstream(config) << "inputNTSC = \"" << input(video) << "\";\nfftWisdom = \"" << _wisdom
                              << "\";\nthreads = " << threads << ";\n";
        return config;
    }

    bool made()
    {
        if (_made)
            return *_made;
        const std::string clip = input(true);
        const std::string command =
            "ffmpeg -nostdin -v error -y -f lavfi -i testsrc2=s=1280x720:r=30000/1001 -f lavfi -i "
            "sine=frequency=440:sample_rate=48000 -t "
            + std::to_string(fields * 1001.0 / 60000.0) + " -ac 2 -c:v libx264 -preset fast -pix_fmt yuv420p -c:a aac "
            + test_support::shellQuoted(clip);
        const std::string signal = input(false);
        const char* encode[] = {"cvencode", clip.c_str(), signal.c_str(), "timing=time", "fit=fit"};
        cvencode::Program encoder;
        _made = std::system(command.c_str()) == 0 && (encoder.start(5, encode), encoder.result() == 0)
            && Workspace::decode(writeConfiguration(false, 0));
        return *_made;
    }

    const test_support::TemporaryDirectory _directory;
    const std::string _wisdom;
    std::optional<bool> _made;
};

VideoWorkspace& holidayWorkspace()
{
    static VideoWorkspace workspace;
    return workspace;
}

void decodeHoliday(benchmark::State& state, bool video)
{
    const int threads = static_cast<int>(state.range(0));
    VideoWorkspace& workspace = holidayWorkspace();
    const std::string config = workspace.configuration(video, threads);
    if (config.empty()) {
        state.SkipWithError("the video could not be made");
        return;
    }
    timeDecodes(state, config, workspace.input(video) + ".avi", threads);
}

void holidaySignalFromSampleFile(benchmark::State& state) { decodeHoliday(state, false); }
void holidayVideoInOneCommand(benchmark::State& state) { decodeHoliday(state, true); }

void threadCounts(benchmark::internal::Benchmark* b)
{
    b->ArgName("threads");
    for (int threads : {1, 2, 4, 8, 0})
        b->Arg(threads);
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}

void everyProcessorAndOne(benchmark::internal::Benchmark* b)
{
    b->Arg(0)->Arg(1)->ArgName("threads");
    b->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
}
BENCHMARK(colourBars)->Apply(threadCounts);
BENCHMARK(colourBarsBehindADeltaMaskWithGlow)->Apply(threadCounts);
BENCHMARK(colourBarsThroughTheGlass)->Apply(threadCounts);
BENCHMARK(movingTestPicture)->Apply(threadCounts);
// Side by side, one per available processor and on one thread.
BENCHMARK(holidaySignalFromSampleFile)->Apply(everyProcessorAndOne);
BENCHMARK(holidayVideoInOneCommand)->Apply(everyProcessorAndOne);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    SpeedUpReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
