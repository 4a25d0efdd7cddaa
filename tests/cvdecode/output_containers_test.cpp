// The output setting: the container follows the file name's extension, and
// "-" streams the video to standard output. Each file is read back by
// ffprobe, as a player would see it.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

using namespace program_fixture;

namespace {

constexpr int fields = 3;

class OutputContainers : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!test_support::haveProgram("ffprobe") || !test_support::haveProgram("ffmpeg"))
            GTEST_SKIP() << "no ffprobe or ffmpeg";
        std::filesystem::copy_file(sharedWisdom(), file("wisdom"));
        writeBytes(file("clip.ntsc"), sample_files::encode(sample_files::colourBars(), fields));
    }
    std::string file(const std::string& name) const { return _directory.file(name); }
    Outcome decode(const std::string& arguments) { return runIn(_directory.file(""), CVDECODE_PATH, arguments); }
    // What ffprobe reports of the first video stream: codec, frames counted
    // by reading them, and the frame rate, one per line.
    std::string probe(const std::string& name)
    {
        const std::string command = "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                    "stream=codec_name,nb_read_frames,r_frame_rate -of default=nw=1:nk=1 "
            + shellQuoted(file(name));
        return test_support::runCommand(command, file(".probe")).output;
    }

    TemporaryDirectory _directory;
};

TEST_F(OutputContainers, EachExtensionGivesItsContainerWithEveryFieldAtTheFieldRate)
{
    // Matroska counts time in milliseconds and a frame's duration in
    // nanoseconds, so FFmpeg reads its rate back as the nearest small
    // fraction of 1e9 / 16683333 ns: 19001/317, 0.05 ppm off 60000/1001.
    struct Case
    {
        const char* output;
        const char* compressor;
        const char* codec;
        const char* rate;
    };
    for (const Case& c :
         {Case{"out.avi", "ulrg", "utvideo", "60000/1001"}, Case{"out.mkv", "FFV1", "ffv1", "19001/317"},
          Case{"out.mov", "MJPG", "mjpeg", "60000/1001"}, Case{"out.nut", "HFYU", "huffyuv", "60000/1001"},
          Case{"out.mp4", "H264", "h264", "60000/1001"}}) {
        const Outcome outcome = decode(std::string("clip.ntsc output=") + c.output + " compressor=" + c.compressor);
        ASSERT_EQ(outcome.status, 0) << c.output << ": " << outcome.out;
        EXPECT_EQ(probe(c.output), std::string(c.codec) + "\n" + c.rate + "\n" + std::to_string(fields) + "\n")
            << c.output;
    }
    EXPECT_FALSE(std::filesystem::exists(file("clip.ntsc.avi")));
}

TEST_F(OutputContainers, AContainerRefusesACompressorItCannotHoldBeforeWriting)
{
    const Outcome outcome = decode("clip.ntsc output=out.mp4 compressor=FFV1");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_NE(outcome.out.find("does not fit a .mp4 file; the codes that fit are \"H264\""), std::string::npos)
        << outcome.out;
    EXPECT_FALSE(std::filesystem::exists(file("out.mp4")));
}

TEST_F(OutputContainers, StandardOutputCarriesTheVideoAndNothingElse)
{
    // Piped into FFmpeg, which decodes every frame; cvdecode's own status
    // comes through PIPESTATUS.
    const std::string command = "cd " + shellQuoted(file("")) + " && bash -c "
        + shellQuoted(shellQuoted(CVDECODE_PATH)
                      + " clip.ntsc output=- 2>decode.err | ffmpeg -v error -i - -f framemd5 "
                        "frames.md5 2>ffmpeg.err; exit $((PIPESTATUS[0] | PIPESTATUS[1]))");
    ASSERT_EQ(std::system(command.c_str()), 0) << text(file("decode.err")) << text(file("ffmpeg.err"));
    EXPECT_EQ(text(file("decode.err")), "");
    const std::string md5 = text(file("frames.md5"));
    int frames = 0;
    for (std::size_t at = 0; (at = md5.find("\n0,", at)) != std::string::npos; ++at)
        ++frames;
    EXPECT_EQ(frames, fields) << md5;
    EXPECT_FALSE(std::filesystem::exists(file("clip.ntsc.avi")));
    EXPECT_FALSE(std::filesystem::exists(file("-")));
}

} // namespace

// Whether text holds part.
bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// HDR: every container that carries the colour description, with the
// codec that fits it, reads back as PQ on BT.2020 with the mastering
// display; a compressor or container that cannot carry it is refused
// before anything is written.
TEST_F(OutputContainers, HdrStreamsCarryTheirTransferPrimariesAndMasteringDisplay)
{
    struct Case
    {
        const char* output;
        const char* compressor;
        const char* encoder;
        const char* codec;
    };
    for (const Case& c : {Case{"hdr.mkv", "FFV1", "ffv1", "ffv1"}, Case{"hdr265.mkv", "H265", "libx265", "hevc"},
                          Case{"hdr.mp4", "H265", "libx265", "hevc"}, Case{"hdr.mov", "AP4H", "prores_ks", "prores"}}) {
        const std::string encoders =
            test_support::runCommand("ffmpeg -hide_banner -encoders", file(".encoders")).output;
        if (!has(encoders, std::string(" ") + c.encoder + " "))
            continue;
        const Outcome outcome = decode(std::string("clip.ntsc hdr=1 mask=3 peakLuminance=1000 paperWhite=200 output=")
                                       + c.output + " compressor=" + c.compressor);
        ASSERT_EQ(outcome.status, 0) << c.output << ": " << outcome.out;
        const std::string command = "ffprobe -v error -select_streams v:0 -show_streams " + shellQuoted(file(c.output));
        const std::string streams = test_support::runCommand(command, file(".probe")).output;
        EXPECT_TRUE(has(streams, std::string("codec_name=") + c.codec + "\n")) << c.output << streams;
        EXPECT_TRUE(has(streams, "color_transfer=smpte2084\n")) << c.output;
        EXPECT_TRUE(has(streams, "color_primaries=bt2020\n")) << c.output;
        EXPECT_TRUE(has(streams, "side_data_type=Mastering display metadata\n")) << c.output;
        EXPECT_TRUE(has(streams, "max_luminance=1000/1\n") || has(streams, "max_luminance=10000000/10000\n"))
            << c.output;
    }
    struct Refusal
    {
        const char* arguments;
        const char* message;
    };
    for (const Refusal& r :
         {Refusal{"output=out.mkv", "\"ulrg\" cannot write HDR; with hdr 1 the compressor is one of"},
          Refusal{"output=out.mp4 compressor=FFV1",
                  "\"FFV1\" in HDR does not fit a .mp4 file; the codes that fit are \"H265\""},
          Refusal{"output=out.avi compressor=H265", "\"H265\" in HDR does not fit a .avi file; HDR needs a .mkv"}}) {
        const Outcome outcome = decode(std::string("clip.ntsc hdr=1 ") + r.arguments);
        EXPECT_EQ(outcome.status, 1) << r.arguments;
        EXPECT_NE(outcome.out.find(r.message), std::string::npos) << outcome.out;
    }
    EXPECT_FALSE(std::filesystem::exists(file("out.mkv")));
    EXPECT_FALSE(std::filesystem::exists(file("out.mp4")));
    EXPECT_FALSE(std::filesystem::exists(file("out.avi")));
}
