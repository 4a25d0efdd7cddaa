// The whole of cvdecode at the default settings on 600 fields (ten seconds
// of a 59.94 Hz signal): configuration, reading and syncing, decoding,
// rendering, and writing the lossless AVI file, in fields per second on
// one thread. The fields come from two of ffmpeg's test pictures through
// cvencode, made once in a temporary directory: a moving picture of fully
// saturated colours and fine detail (testsrc2, the hard case, where much
// of the rendered light lies outside 0..1 and has to bleed) and still
// colour bars (smptebars, closer to ordinary pictures). The
// wisdom is kept between benchmark runs in the temporary folder, and an
// untimed first run plans it when it is missing, so the timed runs import
// it as any later run of the program does. Each picture is also decoded
// through the tube's structure, a delta mask at a pitch of 3.37 pixels and
// the long-persistence phosphor, to set what they add against the
// defaults.
#include "cvdecode/decoder_program.h"
#include "cvencode/encoder_program.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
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
    {
    }

    // The configuration that decodes the 600 fields, made on first use;
    // empty when the fields could not be made.
    std::string configuration()
    {
        const std::string config = _directory.file("bench.config");
        if (std::filesystem::exists(config))
            return config;
        const std::string clip = _directory.file("clip.avi");
        const std::string command = "ffmpeg -nostdin -v error -y -f lavfi -i " + _source + "=s=768x486:r=30 -frames:v " +
                                    std::to_string(fields) + " -c:v rawvideo -pix_fmt bgr24 " + test_support::shellQuoted(clip);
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

    // The same with further settings.
    std::string configuration(const std::string& settings)
    {
        const std::string base = configuration();
        if (base.empty())
            return base;
        const std::string config = _directory.file("settings.config");
        std::ofstream(config) << "include \"" << base << "\";\n" << settings;
        return config;
    }

    static bool decode(const std::string& config)
    {
        const char* arguments[] = {"cvdecode", config.c_str()};
        cvdecode::Program program;
        program.start(2, arguments);
        return program.result() == 0;
    }

private:
    const test_support::TemporaryDirectory _directory;
    const std::string _source;
    const std::string _wisdom;
};

constexpr const char* tubeSettings = "mask = 3;\nmaskSize = 3.37;\nphosphor = 2;\n";

void wholeProgram(benchmark::State& state, Workspace& workspace, const std::string& settings = "")
{
    const std::string config = settings.empty() ? workspace.configuration() : workspace.configuration(settings);
    if (config.empty()) {
        state.SkipWithError("the sample file could not be made");
        return;
    }
    for (auto _ : state) {
        if (!Workspace::decode(config)) {
            state.SkipWithError("cvdecode failed");
            return;
        }
    }
    state.counters["fields/s"] =
        benchmark::Counter(double(fields) * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
Workspace& movingWorkspace()
{
    static Workspace workspace("testsrc2");
    return workspace;
}

Workspace& barsWorkspace()
{
    static Workspace workspace("smptebars");
    return workspace;
}

void movingTestPicture(benchmark::State& state)
{
    wholeProgram(state, movingWorkspace());
}
BENCHMARK(movingTestPicture)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void colourBars(benchmark::State& state)
{
    wholeProgram(state, barsWorkspace());
}
BENCHMARK(colourBars)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void movingTestPictureThroughTheTube(benchmark::State& state)
{
    wholeProgram(state, movingWorkspace(), tubeSettings);
}
BENCHMARK(movingTestPictureThroughTheTube)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void colourBarsThroughTheTube(benchmark::State& state)
{
    wholeProgram(state, barsWorkspace(), tubeSettings);
}
BENCHMARK(colourBarsThroughTheTube)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

} // namespace
