// A long capture decoded in segments, a run of cvdecode per range of
// fields, and the segments joined by FFmpeg's concat demuxer without
// re-encoding: the joined file is the whole decode, frame for frame, at the
// same rate. The clip is damaged (a short field, a lost sync, a missing
// field) and wide enough in its overscan that each segment starts with
// rows and a burst carried over from fields it does not decode.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

namespace {

using media_fixtures::haveProgram;
using media_fixtures::quoted;
using media_fixtures::runCommand;
using media_fixtures::TemporaryDirectory;

struct Segment
{
    int firstField;
    int fieldCount;
};

class SegmentsTest : public testing::TestWithParam<const char*>
{
protected:
    void SetUp() override
    {
        if (!haveProgram("ffmpeg") || !haveProgram("ffprobe"))
            GTEST_SKIP() << "ffmpeg is not installed";
        std::filesystem::copy_file(TEST_SOURCE_DIR "/default.config", file("default.config"));
        sample_files::writeFile(file("clip.ntsc"), sample_files::damagedBars(16));
    }

    std::string file(const std::string& name) const { return _directory.file(name); }

    // Decodes `segment` of the clip into `output`, with the settings a user
    // would write for it. The clip is the argument that default.config takes
    // its inputNTSC from, as well as this configuration's own inputNTSC.
    void decode(const Segment& segment, const std::string& output)
    {
        std::ostringstream settings;
        settings << "include \"default.config\";\n"
                 << "inputNTSC = \"clip.ntsc\";\n"
                 << program_fixture::sharedWisdomStatement() << "compressor = \"" << GetParam() << "\";\n"
                 << "overscan = 0.2;\n"
                 << "firstField = " << segment.firstField << ";\n"
                 << "fieldCount = " << segment.fieldCount << ";\n";
        program_fixture::writeText(file("segment.config"), settings.str());
        const program_fixture::Outcome outcome =
            program_fixture::runIn(file(""), CVDECODE_PATH, "segment.config clip.ntsc");
        ASSERT_EQ(outcome.status, 0) << outcome.out << outcome.err;
        std::filesystem::rename(file("clip.ntsc.avi"), file(output));
    }

    // FFmpeg's checksum of every frame with its time stamps: of the stored
    // packets or of the decoded pictures.
    std::string frameSums(const std::string& name, bool packets) const
    {
        return runCommand("ffmpeg -nostdin -v error -i " + quoted(file(name)) + (packets ? " -c copy" : "")
                              + " -f framemd5 -",
                          file("sums.txt"))
            .output;
    }

    std::string probe(const std::string& name, const std::string& entries) const
    {
        return runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries stream=" + entries
                              + " -of default=nw=1:nk=1 " + quoted(file(name)),
                          file("probe.txt"))
            .output;
    }

    TemporaryDirectory _directory;
};

TEST_P(SegmentsTest, JoinedSegmentsAreTheFramesOfTheWholeDecode)
{
    ASSERT_NO_FATAL_FAILURE(decode({0, 0}, "whole.avi"));
    // The second segment starts at an odd field, the third at an even one
    // where the missing field has swapped the phases, and runs to the end.
    const std::vector<Segment> segments{{0, 5}, {5, 5}, {10, 0}};
    std::string list;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const std::string name = "segment" + std::to_string(i) + ".avi";
        ASSERT_NO_FATAL_FAILURE(decode(segments[i], name));
        list += "file '" + name + "'\n";
    }
    program_fixture::writeText(file("list.txt"), list);
    const program_fixture::Outcome join = program_fixture::runIn(
        file(""), "ffmpeg", "-nostdin -v error -f concat -safe 0 -i list.txt -c copy joined.avi");
    ASSERT_EQ(join.status, 0) << join.err;

    const std::string whole = frameSums("whole.avi", false);
    const std::string frames = probe("whole.avi", "nb_read_frames");
    EXPECT_EQ(frames, "15\n");
    EXPECT_EQ(probe("joined.avi", "nb_read_frames"), frames);
    EXPECT_EQ(frameSums("joined.avi", false), whole);
    EXPECT_EQ(frameSums("joined.avi", true), frameSums("whole.avi", true));

    EXPECT_EQ(probe("joined.avi", "r_frame_rate,avg_frame_rate"), "60000/1001\n60000/1001\n");
    const program_fixture::StreamRate rate = program_fixture::streamRate(file("joined.avi"));
    EXPECT_EQ(rate.rate, 60000u);
    EXPECT_EQ(rate.scale, 1001u);
}

INSTANTIATE_TEST_SUITE_P(Compressors, SegmentsTest, testing::Values("ulrg", "FFV1"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

} // namespace
