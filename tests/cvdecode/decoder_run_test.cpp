#include "cvdecode/decoder_run.h"

#include "foundation/exception.h"
#include "foundation/platform/fftw.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/media_reader.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/sample_files.h"
#include "tests/support/user_cache.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <numeric>
#include <string>
#include <unistd.h>

namespace {

using media_fixtures::TemporaryDirectory;

// Whole runs on a few fields, planning with the estimate so that no test
// waits for exhaustive planning.
class DecoderRunTest : public testing::Test
{
protected:
    RunOptions quietOptions()
    {
        RunOptions options;
        options.plannerFlags = fftwEstimate;
        options.tell = [this](const String& text) { _told += text.toStdString(); };
        return options;
    }

    std::string file(const char* name) const { return _directory.file(name); }

    // Writes `fields` fields of colour bars and returns the settings that decode them.
    RunSettings barsInput(int fields)
    {
        sample_files::writeFile(file("bars.ntsc"), sample_files::encode(sample_files::colourBars(), fields));
        RunSettings settings;
        settings.inputNTSC = String(file("bars.ntsc"));
        return settings;
    }

    int run(const RunSettings& settings)
    {
        DecoderRun run(settings, FileSystemObject(String(file("run.config"))), quietOptions());
        return run.run();
    }

    std::string failure(const RunSettings& settings)
    {
        try {
            run(settings);
        } catch (const Exception& e) {
            return e.message().toStdString();
        }
        return "(no failure)";
    }

    TemporaryDirectory _directory;
    std::string _told;
};

TEST_F(DecoderRunTest, WritesOneFramePerFieldAtTheOutputSize)
{
    const RunSettings settings = barsInput(3);
    EXPECT_EQ(run(settings), 3);
    MediaReader avi(String(file("bars.ntsc.avi")));
    EXPECT_EQ(avi.frameCount(), 3);
    EXPECT_EQ(avi.width(), 640);
    EXPECT_EQ(avi.height(), 480);
}

// Settings under which the renderer wants more columns than the decoder
// makes, or other row counts than the field stores; the sanitized build
// catches any read or write outside a buffer.
struct UnusualGeometry
{
    const char* name;
    double overscan, zoom, aspectRatio;
    int combFilter;
    int profile; // beam profile both ways
    int width, height;
};

class DecoderRunGeometry : public DecoderRunTest, public testing::WithParamInterface<UnusualGeometry>
{};

TEST_P(DecoderRunGeometry, StaysInsideEveryBuffer)
{
    const UnusualGeometry& g = GetParam();
    RunSettings settings = barsInput(2);
    settings.overscan = g.overscan;
    settings.zoom = g.zoom;
    settings.aspectRatio = g.aspectRatio;
    settings.combFilter = g.combFilter;
    settings.scanlineProfile = settings.horizontalProfile = g.profile;
    settings.compressor = "DIB ";
    EXPECT_EQ(run(settings), 2);
    MediaReader avi(String(file("bars.ntsc.avi")));
    EXPECT_EQ(avi.width(), g.width);
    EXPECT_EQ(avi.height(), g.height);
}

INSTANTIATE_TEST_SUITE_P(Cases, DecoderRunGeometry,
                         testing::Values(
                             // The renderer reaches beyond the 896 decoded pixels of a line.
                             UnusualGeometry{"WideOverscan", 0.2, 2, 0.8333333333333334, 0, 0, 746, 559},
                             UnusualGeometry{"WideOverscanThreeLineComb", 0.2, 2, 0.8333333333333334, 2, 0, 746, 559},
                             UnusualGeometry{"LargeZoom", 0.1, 7, 0.8333333333333334, 1, 0, 2239, 1680},
                             UnusualGeometry{"SmallZoom", 0.1, 0.5, 0.8333333333333334, 0, 0, 160, 120},
                             // The nearest scanline only: 239 input rows for 240 stored lines.
                             UnusualGeometry{"NearestBeamSmallZoom", 0.1, 0.5, 0.8333333333333334, 0, 5, 160, 120},
                             UnusualGeometry{"NoOverscanWide", 0, 1, 2, 0, 0, 640, 200},
                             UnusualGeometry{"NegativeOverscan", -0.3, 2, 0.8333333333333334, 0, 0, 213, 160}),
                         [](const testing::TestParamInfo<UnusualGeometry>& info) {
                             return std::string(info.param.name);
                         });

// What can fail at once fails before the planning: nothing is written,
// not even the wisdom, and nothing is told.
TEST_F(DecoderRunTest, FailuresOfTheSettingsInputOrOutputFolderComeBeforeThePlanning)
{
    const auto expectNothingDone = [this](const RunSettings& settings, const std::string& message) {
        EXPECT_EQ(failure(settings), message);
        EXPECT_EQ(_told, "") << message;
        EXPECT_FALSE(std::filesystem::exists(file("wisdom"))) << message;
    };
    expectNothingDone(RunSettings(), "Invalid path");
    RunSettings missing;
    missing.inputNTSC = String(file("missing.ntsc"));
    expectNothingDone(missing, "Opening file " + file("missing.ntsc") + " : No such file or directory");
    RunSettings badSetting = missing;
    badSetting.verticalLobes = 0;
    expectNothingDone(badSetting, "The setting verticalLobes must not be 0.");

    // An output name taken by a folder, and an output folder that cannot
    // be written (where permissions apply to the test).
    RunSettings folderInTheWay = barsInput(1);
    std::filesystem::create_directory(file("bars.ntsc.avi"));
    expectNothingDone(folderInTheWay, "File open error : " + file("bars.ntsc.avi") + " : Is a directory");
    std::filesystem::create_directory(file("in"));
    sample_files::writeFile(file("in/bars.ntsc"), sample_files::encode(sample_files::colourBars(), 1));
    RunSettings readOnly;
    readOnly.inputNTSC = String(file("in/bars.ntsc"));
    std::filesystem::permissions(file("in"), std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::remove);
    if (::access(file("in").c_str(), W_OK) != 0)
        expectNothingDone(readOnly, "File open error : " + file("in/bars.ntsc.avi") + " : Permission denied");
    std::filesystem::permissions(file("in"), std::filesystem::perms::owner_write, std::filesystem::perm_options::add);
}

TEST_F(DecoderRunTest, AFileShorterThanOneLineFailsBeforeAnyOutputExists)
{
    sample_files::writeFile(file("short.ntsc"), std::vector<unsigned char>(909, 60));
    RunSettings settings;
    settings.inputNTSC = String(file("short.ntsc"));
    EXPECT_EQ(failure(settings),
              "Input file too small. : " + file("short.ntsc")
                  + " holds 909 samples, less than one line (910); one field is 238875 samples");
    EXPECT_FALSE(std::filesystem::exists(file("short.ntsc.avi")));
}

// A range past the end would write an empty file and look like success.
TEST_F(DecoderRunTest, AFirstFieldPastTheEndFailsWithTheFieldCount)
{
    for (const int threads : {1, 2}) {
        RunSettings settings = barsInput(2);
        settings.threads = threads;
        settings.firstField = 2;
        EXPECT_EQ(failure(settings), "The setting firstField is 2, past the end of the input, which holds 2 fields.");
        settings.firstField = 1;
        EXPECT_EQ(failure(settings), "(no failure)");
    }
}

TEST_F(DecoderRunTest, FailuresNameWhatWasWrong)
{
    RunSettings missing;
    missing.inputNTSC = String(file("missing.ntsc"));
    EXPECT_EQ(failure(missing), "Opening file " + file("missing.ntsc") + " : No such file or directory");

    RunSettings flat = barsInput(1);
    flat.zoom = 0;
    EXPECT_EQ(failure(flat),
              "The settings zoom, aspectRatio and overscan give an output picture of 0 x 0 "
              "pixels; each side must be 1 to 16384.");
    RunSettings unknown = barsInput(1);
    unknown.compressor = "XXXX";
    EXPECT_EQ(failure(unknown),
              "Compressor not available : \"XXXX\" is not one of \"ulrg\", \"DIB \", \"FFV1\", "
              "\"HFYU\", \"MJPG\", \"H264\"");
    EXPECT_FALSE(std::filesystem::exists(file("bars.ntsc.avi")));
}

TEST_F(DecoderRunTest, TubeSettingsOutsideTheirRangeFailBeforeAnyOutputExists)
{
    struct Case
    {
        int mask;
        double maskSize;
        int phosphor;
        const char* start;
    };
    for (const Case c : {Case{4, 0, 0, "The setting mask must"}, Case{1, 0.5, 0, "The setting maskSize must"},
                         Case{0, -1, 0, "The setting maskSize must"}, Case{0, 0, 3, "The setting phosphor must"}}) {
        RunSettings settings = barsInput(1);
        settings.mask = c.mask;
        settings.maskSize = c.maskSize;
        settings.phosphor = c.phosphor;
        EXPECT_EQ(failure(settings).rfind(c.start, 0), 0u) << c.start;
        EXPECT_FALSE(std::filesystem::exists(file("bars.ntsc.avi"))) << c.start;
    }
}

// Colour bars stand still: behind the glow of a long-persistence screen
// the first frame shows only its prompt light, later ones add the glow of
// the frames before. Run at a zoom that gives the mask a visible pitch.
TEST_F(DecoderRunTest, MaskAndPhosphorReachThePicture)
{
    RunSettings settings = barsInput(3);
    settings.zoom = 3;
    settings.compressor = "DIB ";
    const auto frameSums = [&]() {
        EXPECT_EQ(run(settings), 3);
        MediaReader avi(String(file("bars.ntsc.avi")));
        std::vector<long> sums;
        for (int n = 0; n < avi.frameCount(); ++n) {
            const unsigned char* frame = avi.frame(n);
            sums.push_back(std::accumulate(frame, frame + avi.frameSize(), 0L));
        }
        return sums;
    };
    const std::vector<long> plain = frameSums();
    settings.mask = 3;
    const std::vector<long> masked = frameSums();
    settings.phosphor = 2;
    const std::vector<long> glowing = frameSums();
    ASSERT_EQ(glowing.size(), 3u);
    EXPECT_NE(masked[0], plain[0]);
    EXPECT_NEAR(static_cast<double>(masked[2]), static_cast<double>(masked[0]), 0.01 * masked[0]);
    EXPECT_LT(static_cast<double>(glowing[0]), 0.8 * glowing[2]);
}

TEST_F(DecoderRunTest, PlansOnceAndKeepsTheWisdomNextToTheConfiguration)
{
    RunSettings settings = barsInput(1);
    settings.fftWisdom = "wisdom";
    run(settings);
    EXPECT_EQ(_told, DecoderRun::planningMessage(String(file("wisdom"))).toStdString());
    EXPECT_TRUE(std::filesystem::exists(file("wisdom")));
    _told.clear();
    run(settings);
    EXPECT_EQ(_told, "");
}

// Left empty, fftWisdom is the user's: in the cache folder, made when it is
// missing. A cache that cannot be written costs the next run its planning,
// and the run says so.
TEST_F(DecoderRunTest, DefaultWisdomLivesInTheUsersCacheFolder)
{
    const RunSettings settings = barsInput(1);
    const auto withCache = [&](const std::string& cache) {
        ::setenv("XDG_CACHE_HOME", cache.c_str(), 1);
        _told.clear();
        run(settings);
        ::setenv("XDG_CACHE_HOME", test_support::testCacheFolder().c_str(), 1);
    };
    withCache(file("cache"));
    EXPECT_EQ(_told, DecoderRun::planningMessage(String(file("cache") + "/cvdecode/wisdom")).toStdString());
    EXPECT_TRUE(std::filesystem::is_regular_file(file("cache") + "/cvdecode/wisdom"));
    EXPECT_FALSE(std::filesystem::exists(file("wisdom")));

    sample_files::writeFile(file("blocked"), std::vector<unsigned char>(1, 0));
    withCache(file("blocked"));
    EXPECT_EQ(_told.rfind("Planning the FFT transforms for this machine. The result cannot be saved", 0), 0u) << _told;
    EXPECT_EQ(test_support::readText(file("blocked")), std::string(1, '\0'));
}

TEST_F(DecoderRunTest, ExportsTheWisdomWhenTheRunFails)
{
    // A range past the end fails after the planning.
    RunSettings settings = barsInput(1);
    settings.firstField = 3;
    settings.fftWisdom = "sub/../fft.wisdom";
    EXPECT_EQ(failure(settings), "The setting firstField is 3, past the end of the input, which holds 1 field.");
    EXPECT_TRUE(std::filesystem::exists(file("fft.wisdom")));
}

} // namespace

namespace {

// A wisdom file that cannot be written is said at the planning message, with
// the reason, instead of promising a saved result.
TEST_F(DecoderRunTest, SaysWhenTheWisdomCannotBeSaved)
{
    struct Case
    {
        const char* wisdom;
        std::string problem;
    };
    const Case cases[] = {
        {"no/such/folder/wisdom", "Opening file " + file("no") + "/such/folder/wisdom : No such file or directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wisdom);
        _told.clear();
        RunSettings settings = barsInput(1);
        settings.fftWisdom = String(c.wisdom);
        run(settings);
        EXPECT_EQ(_told,
                  "Planning the FFT transforms for this machine. The result cannot be saved, so the next run "
                  "plans again: "
                      + c.problem + "\n");
    }
}

// A request to stop that came before the first field ends the run as
// interrupted, with no file.
TEST_F(DecoderRunTest, AnInterruptionBeforeTheFirstFieldLeavesNoFile)
{
    const RunSettings settings = barsInput(3);
    Interruption::request(SIGTERM);
    try {
        run(settings);
        ADD_FAILURE() << "no interruption";
    } catch (const InterruptedException& interrupted) {
        EXPECT_EQ(interrupted.exitStatus(), 143);
        EXPECT_EQ(interrupted.message().toStdString(), "Interrupted.");
    }
    Interruption::clear();
    // Stopped before its first frame, the run leaves no file.
    EXPECT_FALSE(std::filesystem::exists(file("bars.ntsc.avi")));
}

} // namespace
