// Reading a capture of the LaserDisc and tape decoders (16-bit fields with
// JSON metadata) as the decoder's 8-bit sample stream, next to reading the
// sample file it was made from: the time per field of 238875 samples, to be
// set against a field's decode time (bench_cvdecode). The files are made once
// in a temporary directory from 16 fields of colour bars; the reading goes
// through the file system as a run's does.
#include "composite/tbc_sample_source.h"
#include "composite/stream_sample_source.h"
#include "foundation/stream.h"
#include "tests/support/capture_files.h"
#include "tests/support/sample_files.h"
#include "tests/support/temporary_directory.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int fields = 16;
constexpr std::size_t piece = sample_files::samplesPerField;

class Files
{
public:
    Files()
    {
        const std::vector<unsigned char> samples = sample_files::encode(sample_files::colourBars(), fields);
        test_support::writeFile(ntsc(), samples);
        capture_files::Metadata m;
        m.isFirstField = capture_files::alternating(fields);
        capture_files::writeSamples(tbc(), capture_files::fieldsOf(samples, m));
        capture_files::writeJson(tbc() + ".json", m);
    }
    std::string ntsc() const { return _directory.file("clip.ntsc"); }
    std::string tbc() const { return _directory.file("clip.tbc"); }

private:
    test_support::TemporaryDirectory _directory;
};

const Files& files()
{
    static const Files made;
    return made;
}

FileSystemObject path(const std::string& name) { return FileSystemObject(String(std::string_view(name))); }

// Reads the source in field-sized pieces, opening it again (untimed) when it
// is used up.
template <class Open> void readFields(benchmark::State& state, Open open)
{
    std::vector<unsigned char> buffer(piece);
    std::unique_ptr<SampleSource> source = open();
    std::int64_t left = source->length();
    for (auto _ : state) {
        if (left < static_cast<std::int64_t>(piece)) {
            state.PauseTiming();
            source = open();
            left = source->length();
            state.ResumeTiming();
        }
        source->read(buffer.data(), piece);
        left -= static_cast<std::int64_t>(piece);
        benchmark::DoNotOptimize(buffer.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * piece));
    state.counters["per_field"] =
        benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_CaptureFields(benchmark::State& state)
{
    readFields(state, [] { return std::unique_ptr<SampleSource>(TbcSampleSource::open(path(files().tbc()))); });
}
BENCHMARK(BM_CaptureFields);

void BM_SampleFileFields(benchmark::State& state)
{
    readFields(state, [] {
        return std::unique_ptr<SampleSource>(
            std::make_unique<StreamSampleSource>(Stream::openRead(path(files().ntsc()))));
    });
}
BENCHMARK(BM_SampleFileFields);

} // namespace
