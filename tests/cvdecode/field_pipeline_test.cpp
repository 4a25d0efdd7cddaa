// The field pipeline against the loop on one thread: every run with
// workers writes the very bytes of the run without. The clips change from
// field to field, so a row rendered from the wrong field shows, and the
// damaged one cuts a field short and loses a vertical sync, so fields keep
// rows of earlier ones and the renderers' images change size.
#include "cvdecode/decoder_run.h"
#include "cvdecode/field_pipeline.h"
#include "cvdecode/field_reader.h"
#include "cvdecode/settings_table.h"

#include "composite/stream_sample_source.h"
#include "foundation/exception.h"
#include "foundation/platform/fftw.h"
#include "foundation/platform/media_reader.h"
#include "foundation/stream.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

using media_fixtures::TemporaryDirectory;

using sample_files::damagedBars;
using sample_files::movingBars;

class FieldPipelineTest : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return _directory.file(name); }

    RunSettings input(const std::string& name, const std::vector<unsigned char>& samples)
    {
        sample_files::writeFile(file(name), samples);
        RunSettings settings;
        settings.inputNTSC = String(file(name));
        return settings;
    }

    // The AVI file's bytes after a run with `threads`.
    std::string decode(RunSettings settings, int threads)
    {
        settings.threads = threads;
        RunOptions options;
        options.plannerFlags = fftwEstimate;
        DecoderRun(settings, FileSystemObject(String(file("run.config"))), options).run();
        if (settings.output.empty())
            return program_fixture::text(settings.inputNTSC.toStdString() + ".avi");
        // Matroska gives every file an identifier of its own: the frames
        // are compared instead.
        return test_support::runCommand("ffmpeg -v error -i "
                                            + program_fixture::shellQuoted(settings.output.toStdString())
                                            + " -f framemd5 -",
                                        file("frames.md5"))
            .output;
    }

    TemporaryDirectory _directory;
};

struct Case
{
    const char* name;
    bool damaged;
    double overscan;
    int combFilter;
    const char* compressor;
    int phosphor = 0;
    int mask = 0;
    int tube = 1;
    // Every setting of the face, the guns and the glow at once.
    bool glass = false;
    // HDR output, into Matroska.
    bool hdr = false;
};

class FieldPipelineCases : public FieldPipelineTest, public testing::WithParamInterface<Case>
{};

TEST_P(FieldPipelineCases, WritesTheBytesOfTheRunOnOneThread)
{
    const Case& c = GetParam();
    RunSettings settings = input("clip.ntsc", c.damaged ? damagedBars(16) : movingBars(6));
    settings.overscan = c.overscan;
    settings.combFilter = c.combFilter;
    settings.compressor = String(c.compressor);
    settings.phosphor = c.phosphor;
    settings.mask = c.mask;
    settings.tube = c.tube;
    if (c.glass) {
        settings.curvature = 2;
        settings.curvatureShape = 1;
        settings.cornerRadius = 0.05;
        settings.vignette = 0.5;
        settings.redConvergence = {0.4, 0.3};
        settings.blueConvergence = {-0.6, -0.2};
        settings.halation = 0.3;
        settings.diffusion = 0.3;
    }
    if (c.hdr) {
        if (!test_support::haveProgram("ffmpeg"))
            GTEST_SKIP() << "no ffmpeg";
        settings.hdr = 1;
        settings.output = String(file("clip.mkv"));
    }
    const std::string alone = decode(settings, 1);
    ASSERT_GT(alone.size(), c.hdr ? 1000u : 10000u); // the frames' sums, or the whole file
    EXPECT_TRUE(decode(settings, 4) == alone) << "4 threads";
    EXPECT_TRUE(decode(settings, 0) == alone) << "a thread per processor";
}

INSTANTIATE_TEST_SUITE_P(
    Settings, FieldPipelineCases,
    testing::Values(Case{"Defaults", false, 0.1, 0, "ulrg"}, Case{"DamagedDefaults", true, 0.1, 0, "ulrg"},
                    Case{"DamagedWideOverscan", true, 0.2, 0, "ulrg"},
                    Case{"DamagedThreeLineComb", true, 0.1, 2, "ulrg"},
                    Case{"DamagedTwoLineCombWideOverscan", true, 0.25, 1, "DIB "},
                    // The motion-adaptive comb reads the frame before from the records.
                    Case{"MotionAdaptiveComb", false, 0.1, 3, "ulrg"},
                    Case{"DamagedMotionAdaptiveComb", true, 0.2, 3, "ulrg"},
                    Case{"Uncompressed", false, 0.1, 0, "DIB "}, Case{"FFV1", false, 0.1, 0, "FFV1"},
                    Case{"Huffyuv", false, 0.1, 0, "HFYU"}, Case{"MotionJPEG", false, 0.1, 0, "MJPG"},
                    Case{"H264", false, 0.1, 0, "H264"},
                    // The glow carries from frame to frame: the workers blend it in turn.
                    Case{"DamagedGlowBehindAMask", true, 0.2, 0, "ulrg", 2, 3},
                    // Without a tube each frame weaves in the field before, which the
                    // record carries; the glow is left out.
                    Case{"NoTube", false, 0.1, 0, "ulrg", 0, 0, 0},
                    Case{"DamagedNoTubeThreeLineComb", true, 0.1, 2, "ulrg", 2, 0, 0},
                    Case{"DamagedNoTubeMotionAdaptiveComb", true, 0.1, 3, "ulrg", 0, 0, 0},
                    Case{"DamagedGlassAndGunsBehindAMask", true, 0.2, 0, "ulrg", 2, 3, 1, true},
                    Case{"DamagedGlassAndGunsBehindAMaskInHdr", true, 0.2, 0, "FFV1", 2, 3, 1, true, true}),
    [](const testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST_F(FieldPipelineTest, NegativeCountsFailBeforeAnythingIsWritten)
{
    struct Count
    {
        const char* name;
        int RunSettings::*setting;
    };
    const RunSettings base = input("clip.ntsc", movingBars(1));
    for (const Count count : {Count{"threads", &RunSettings::threads}, Count{"firstField", &RunSettings::firstField},
                              Count{"fieldCount", &RunSettings::fieldCount}}) {
        RunSettings settings = base;
        settings.*count.setting = -1;
        RunOptions options;
        options.plannerFlags = fftwEstimate;
        try {
            DecoderRun(settings, FileSystemObject(String(file("run.config"))), options).run();
            ADD_FAILURE() << "no failure for " << count.name;
        } catch (const Exception& e) {
            const std::string refusal = count.setting == &RunSettings::threads
                ? "must be 0 (one worker per processor), 1 (the calling thread) or a count of workers up to 256."
                : "must not be negative.";
            EXPECT_EQ(e.message().toStdString(), "The setting " + std::string(count.name) + " " + refusal);
        }
        EXPECT_FALSE(std::filesystem::exists(file("clip.ntsc.avi")));
    }
}

// A range of fields gives the frames of the whole decode, with the burst
// and the rows of earlier fields carried into its first field, on one
// thread and on several.
TEST_F(FieldPipelineTest, ARangeOfFieldsGivesTheFramesOfTheWholeDecode)
{
    RunSettings settings = input("clip.ntsc", damagedBars(16));
    settings.overscan = 0.25;
    settings.compressor = "DIB ";
    decode(settings, 1);
    std::filesystem::rename(file("clip.ntsc.avi"), file("whole.avi"));
    MediaReader whole(String(file("whole.avi")));
    const std::size_t frameBytes = MediaReader::headerSize + static_cast<std::size_t>(whole.stride()) * whole.height();
    std::vector<std::string> frames;
    for (int f = 0; f < whole.frameCount(); ++f)
        frames.emplace_back(reinterpret_cast<const char*>(whole.frame(f)), frameBytes);

    struct Range
    {
        int first, count, threads, frames;
    };
    for (const Range range : {Range{4, 6, 1, 6}, Range{9, 3, 4, 3}, Range{11, 0, 4, whole.frameCount() - 11},
                              Range{0, 2, 1, 2}, Range{13, 50, 3, whole.frameCount() - 13}}) {
        settings.firstField = range.first;
        settings.fieldCount = range.count;
        decode(settings, range.threads);
        MediaReader part(String(file("clip.ntsc.avi")));
        ASSERT_EQ(part.frameCount(), range.frames) << range.first;
        for (int f = 0; f < part.frameCount(); ++f)
            EXPECT_TRUE(std::string(reinterpret_cast<const char*>(part.frame(f)), frameBytes)
                        == frames[static_cast<std::size_t>(range.first + f)])
                << "field " << range.first + f << " from " << range.first;
    }
}

// The damaged clip does reach the cases the pipeline has to carry over.
TEST_F(FieldPipelineTest, TheDamagedClipKeepsRowsOfEarlierFieldsAndChangesPhase)
{
    sample_files::writeFile(file("clip.ntsc"), damagedBars(16));
    StreamSampleSource source(Stream::openRead(FileSystemObject(String(file("clip.ntsc")))));
    RunSettings settings;
    settings.overscan = 0.2;
    const RunGeometry constants = RunGeometry::derive(settings);
    const CRTRenderer::Settings renderer = constants.placed(CRTRenderer::Settings());
    const CRTRenderer::InputWindow reach = constants.readerReach(renderer);
    SampleReader samples(source, RunGeometry::readerLeftColumn(reach.c0), reach.r0, 0);
    samples.start();
    FieldReader reader(samples, renderer, constants, 1408);

    int withEarlierRows = 0;
    std::set<float> offsets;
    FieldRecord record;
    while (reader.next(record)) {
        offsets.insert(record.offsetY);
        if (record.earlierSamples)
            ++withEarlierRows;
    }
    // Every field is placed by its own sync: the fields after the missing
    // one swap their two phases, and a field cut short changes neither.
    EXPECT_GE(withEarlierRows, 1);
    EXPECT_EQ(offsets.size(), 2u);
}

// What a run makes of its settings before its loop: the decoder with its
// plans, the workers' settings and the reader of the input's fields.
struct RunParts
{
    explicit RunParts(const RunSettings& settings)
        : constants(RunGeometry::derive(settings)), decoder(fftwEstimate),
          decoderSettings(SettingsTable::decoderSettings(settings, constants)),
          rendering(SettingsTable::rendererSettings(settings, constants)),
          source(Stream::openRead(FileSystemObject(settings.inputNTSC))), reach(constants.readerReach(rendering)),
          samples(source, RunGeometry::readerLeftColumn(reach.c0), reach.r0, 0)
    {
        decoder.setParameters(decoderSettings);
        stage = {decoderSettings,
                 rendering,
                 false,
                 constants.decodedPixels(),
                 constants.storedLines,
                 RunGeometry::firstPixelFor(reach.c0),
                 false,
                 {}};
        samples.start();
        fields = std::make_unique<FieldReader>(samples, rendering, constants, decoder.lineReach());
    }

    const RunGeometry constants;
    CompositeDecoder decoder;
    DecoderSettings decoderSettings;
    const CRTRenderer::Settings rendering;
    FieldStage::Settings stage;
    StreamSampleSource source;
    const CRTRenderer::InputWindow reach;
    SampleReader samples;
    std::unique_ptr<FieldReader> fields;
};

// A field that fails in a worker stops the run there, and with it the
// glow's turns: the workers whose frames wait for its strips stop instead
// of waiting for ever, and the frames before it are those of the whole
// decode behind the same mask and glow.
TEST_F(FieldPipelineTest, AFailingFieldReleasesTheTurnsOfTheGlow)
{
    RunSettings settings = input("clip.ntsc", movingBars(10));
    settings.compressor = "DIB ";
    settings.phosphor = 2;
    settings.mask = 3;
    decode(settings, 1);
    std::filesystem::rename(file("clip.ntsc.avi"), file("whole.avi"));

    const RunParts run(settings);
    const RunGeometry& constants = run.constants;
    const FieldPipeline::Output output{file("failed.avi"),
                                       constants.width,
                                       constants.height,
                                       RunGeometry::frameRateNumerator,
                                       RunGeometry::frameRateDenominator,
                                       "DIB ",
                                       settings.phosphor,
                                       {}};
    constexpr int failing = 2;
    {
        FieldPipeline pipeline(8, run.stage, run.decoder.transforms(), output);
        const auto read = [&](FieldRecord& record) {
            if (!run.fields->next(record))
                return false;
            // A record that does not fit the renderer fails in its worker,
            // once the renderer has been rebuilt for a phase of its own, so
            // that the workers of the fields after it have them in hand.
            if (record.index == failing) {
                record.rows = -1;
                record.offsetY += 0.5f;
            }
            return true;
        };
        try {
            pipeline.run(read, {});
            ADD_FAILURE() << "no failure";
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().toStdString(), "The field's record does not match the renderer's input image.");
        }
    }
    MediaReader whole(String(file("whole.avi")));
    MediaReader failed(String(file("failed.avi")));
    ASSERT_EQ(failed.frameCount(), failing);
    const std::size_t frameBytes = MediaReader::headerSize + static_cast<std::size_t>(whole.stride()) * whole.height();
    for (int f = 0; f < failing; ++f)
        EXPECT_TRUE(std::equal(whole.frame(f), whole.frame(f) + frameBytes, failed.frame(f))) << "frame " << f;
}

// A strip that the step declines is offered again after later strips and
// at the end, taken once, and composed as if taken at once: the bitmaps of
// a field are those without a step, whether the step takes its strips at
// once, at their second offer or only at the end.
TEST_F(FieldPipelineTest, StripsTheStepDeclinesAreComposedOnceTaken)
{
    const RunSettings settings = input("clip.ntsc", movingBars(2));
    const RunParts run(settings);
    const RunGeometry& constants = run.constants;
    FieldRecord record;
    ASSERT_TRUE(run.fields->next(record));

    FieldStage stage(run.stage, run.decoder.transforms());
    const int stride = (3 * constants.width + 3) & ~3;
    const auto render = [&](const FieldStage::StripStep& step) {
        std::vector<unsigned char> bits(static_cast<std::size_t>(stride) * constants.height, 0);
        stage.render(record, Bitmap{bits.data(), stride, constants.width, constants.height}, step);
        return bits;
    };
    const std::vector<unsigned char> plain = render({});
    for (const int declined : {0, 1, 100}) {
        std::map<std::ptrdiff_t, int> offers;
        std::map<std::ptrdiff_t, int> taken;
        const auto step = [&](FloatImage&, std::ptrdiff_t first, std::ptrdiff_t, bool wait) {
            if (!wait && offers[first]++ < declined)
                return false;
            ++taken[first];
            return true;
        };
        EXPECT_TRUE(render(step) == plain) << "declined " << declined << " times";
        EXPECT_GT(taken.size(), 2u);
        for (const auto& [first, count] : taken)
            EXPECT_EQ(count, 1) << "strip at " << first;
    }
}

// The file size limit makes a write fail halfway (EFBIG, with the signal
// it would raise ignored): the run stops with the writer's message, and
// the frames before the failing one are in the file, readable, as the run
// without a limit writes them.
TEST(FieldPipelineProgram, AWriteFailureLeavesTheFramesBeforeItReadable)
{
    const TemporaryDirectory directory;
    sample_files::writeFile(directory.file("clip.ntsc"), movingBars(12));
    const std::string settings =
        "inputNTSC = \"clip.ntsc\";\n" + program_fixture::sharedWisdomStatement() + "compressor = \"DIB \";\n";
    program_fixture::writeText(directory.file("whole.config"), settings + "threads = 1;\n");
    ASSERT_EQ(program_fixture::runIn(directory.file(""), CVDECODE_PATH, "whole.config").status, 0);
    std::filesystem::rename(directory.file("clip.ntsc.avi"), directory.file("whole.avi"));

    program_fixture::writeText(directory.file("limited.config"), settings + "threads = 4;\n");
    // Uncompressed frames are 921600 bytes: 6000 blocks of 512 bytes hold three of them.
    const std::string command =
        "trap '' XFSZ; ulimit -f 6000; exec " + program_fixture::shellQuoted(CVDECODE_PATH) + " limited.config";
    const program_fixture::Outcome outcome =
        program_fixture::runIn(directory.file(""), "/bin/sh", "-c " + program_fixture::shellQuoted(command));
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "File write error : " + directory.file("clip.ntsc.avi") + " : File too large\n");

    MediaReader whole(String(directory.file("whole.avi")));
    MediaReader limited(String(directory.file("clip.ntsc.avi")));
    ASSERT_GE(limited.frameCount(), 3);
    ASSERT_LT(limited.frameCount(), 12);
    const std::size_t frameBytes = MediaReader::headerSize + static_cast<std::size_t>(whole.stride()) * whole.height();
    for (int frame = 0; frame < 3; ++frame) {
        const unsigned char* expected = whole.frame(frame);
        const std::vector<unsigned char> wanted(expected, expected + frameBytes);
        const unsigned char* got = limited.frame(frame);
        EXPECT_TRUE(std::equal(wanted.begin(), wanted.end(), got)) << "frame " << frame;
    }
}

} // namespace
