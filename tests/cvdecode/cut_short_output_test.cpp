// Outputs that end before the run does: a file size limit (the shell's
// ulimit -f, which the program meets as EFBIG, as it would a full disk) in
// the middle of every container, and signals at any moment. What is left is
// a whole file of the frames that fitted, or no file, and never a temporary.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <random>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace program_fixture;

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The frames' checksums as FFmpeg reads them, one line a frame, and what it
// complained of on the way (nothing for a whole file).
struct Reading
{
    std::vector<std::string> frames;
    std::string complaints;
};

// `streams` chooses what is read ("0:v" the video alone; all by default).
Reading readWithFFmpeg(const std::string& folder, const std::string& file, const std::string& streams = "")
{
    const std::string map = streams.empty() ? "" : " -map " + streams;
    const std::string command = "cd " + shellQuoted(folder) + " && ffmpeg -nostdin -v error -i " + shellQuoted(file)
        + map + " -f framemd5 - 2>.complaints | grep -v '^#' | sed 's/.*, //' >.frames";
    std::system(command.c_str());
    Reading r;
    std::string line;
    for (char c : text(folder + ".frames")) {
        if (c != '\n') {
            line += c;
            continue;
        }
        r.frames.push_back(line);
        line.clear();
    }
    r.complaints = text(folder + ".complaints");
    fs::remove(folder + ".frames");
    fs::remove(folder + ".complaints");
    return r;
}

bool hiddenFileIn(const std::string& folder)
{
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string()[0] == '.')
            return true;
    return false;
}

class CutShortOutput : public testing::Test
{
protected:
    CutShortOutput() { writeBytes(file("bars.ntsc"), sample_files::movingBars(fields)); }
    std::string file(const std::string& name) const { return _directory.file(name); }
    std::string folder() const { return _directory.file(""); }
    // cvdecode under a file size limit in kilobytes (none for 0).
    Outcome decode(const std::string& arguments, long limit = 0) const
    {
        const std::string ulimit = limit > 0 ? "ulimit -f " + std::to_string(limit) + " && " : "";
        const std::string command = "cd " + shellQuoted(folder()) + " && " + ulimit + shellQuoted(CVDECODE_PATH)
            + " bars.ntsc threads=1 fftWisdom=" + shellQuoted(sharedWisdom()) + " " + arguments
            + " >.stdout 2>.stderr; echo $? >.status";
        std::system(("sh -c " + shellQuoted(command)).c_str());
        return test_support::collectOutcome(folder());
    }

    static constexpr int fields = 12;
    TemporaryDirectory _directory;
};

// Half the size of a whole run's file lets about half the frames in: the
// file is finished after the last of them, FFmpeg reads it to its end
// without a complaint, and its frames are the whole run's first ones. An
// HDR stream keeps its colour description and mastering display, which the
// finishing muxer writes again into the header it checks against the file.
TEST_F(CutShortOutput, EveryContainerKeepsItsWholeFramesWithTheirIndex)
{
    if (!test_support::haveProgram("ffmpeg") || !test_support::haveProgram("ffprobe"))
        GTEST_SKIP() << "ffmpeg is not installed";
    struct Case
    {
        std::string name;
        std::string settings;
        const char* encoder; // FFmpeg's encoder the case needs, or none
    };
    const std::string encoders = test_support::runCommand("ffmpeg -hide_banner -encoders", file(".encoders")).output;
    fs::remove(file(".encoders"));
    for (const Case& c :
         {Case{"cut.avi", "", nullptr}, Case{"cut.mkv", "", nullptr}, Case{"cut.mov", "", nullptr},
          Case{"cut.nut", "", nullptr}, Case{"cut.mp4", " compressor=H264", nullptr},
          Case{"hdr.mkv", " hdr=1 compressor=FFV1", "ffv1"}, Case{"hdr.mp4", " hdr=1 compressor=H265", "libx265"},
          Case{"hdr.mov", " hdr=1 compressor=AP4H", "prores_ks"}}) {
        SCOPED_TRACE(c.name);
        if (c.encoder && encoders.find(std::string(" ") + c.encoder + " ") == std::string::npos)
            continue;
        const std::string whole = "whole-" + c.name;
        ASSERT_EQ(decode("output=" + whole + c.settings).status, 0);
        const Reading reference = readWithFFmpeg(folder(), whole);
        ASSERT_EQ(reference.frames.size(), static_cast<std::size_t>(fields));

        const long limit = static_cast<long>(fs::file_size(file(whole)) / 2048);
        const Outcome outcome = decode("output=" + c.name + c.settings, limit);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "File write error : " + file(c.name) + " : File too large\n");
        const Reading cut = readWithFFmpeg(folder(), c.name);
        EXPECT_EQ(cut.complaints, "");
        EXPECT_GE(cut.frames.size(), 2u);
        EXPECT_LT(cut.frames.size(), static_cast<std::size_t>(fields));
        EXPECT_EQ(cut.frames,
                  std::vector<std::string>(reference.frames.begin(),
                                           reference.frames.begin() + static_cast<long>(cut.frames.size())));
        EXPECT_LE(fs::file_size(file(c.name)), static_cast<std::uintmax_t>(limit) * 1024);
        if (c.settings.find("hdr=1") != std::string::npos) {
            const std::string streams =
                test_support::runCommand(
                    "ffprobe -v error -select_streams v:0 -show_streams " + shellQuoted(file(c.name)), file(".probe"))
                    .output;
            fs::remove(file(".probe"));
            EXPECT_NE(streams.find("color_transfer=smpte2084\n"), std::string::npos) << streams;
            EXPECT_NE(streams.find("color_primaries=bt2020\n"), std::string::npos) << streams;
            EXPECT_NE(streams.find("side_data_type=Mastering display metadata\n"), std::string::npos) << streams;
        }
        EXPECT_FALSE(hiddenFileIn(folder()));
    }
}

// The sound beside the frames is cut back with them, encoded or copied: the
// file keeps its sound stream and its whole frames, and reads without a
// complaint.
TEST_F(CutShortOutput, AFileWithSoundKeepsItsWholeFramesAndItsSound)
{
    if (!test_support::haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    // A second of PCM, longer than the fields, is cut inside a packet and
    // encoded; a tenth of a second of AAC or FLAC ends before the last field
    // and is copied.
    for (const char* const sound : {"-t 1 tone.wav", "-t 0.1 -c:a aac tone.m4a", "-t 0.1 -c:a flac tone.flac"})
        ASSERT_EQ(
            std::system(("cd " + shellQuoted(folder())
                         + " && ffmpeg -nostdin -v error -y -f lavfi -i sine=frequency=440:sample_rate=48000 " + sound)
                            .c_str()),
            0);
    struct Case
    {
        const char* name;
        const char* sound;
        bool copied;
    };
    const Case cases[] = {
        {"cut.avi", "tone.wav", false},    {"cut.mkv", "tone.wav", false},   {"cut.mov", "tone.wav", false},
        {"cut.mp4", "tone.wav", false},    {"copied.mov", "tone.m4a", true}, {"copied.mp4", "tone.m4a", true},
        {"copied.mkv", "tone.flac", true},
    };
    for (const Case& c : cases) {
        const std::string name = c.name;
        SCOPED_TRACE(name);
        const std::string settings =
            std::string(" audio=") + c.sound + (name.ends_with(".mp4") ? " compressor=H264" : "");
        const std::string whole = "whole" + name.substr(name.find('.'));
        ASSERT_EQ(decode("output=" + whole + settings).status, 0);
        const Reading reference = readWithFFmpeg(folder(), whole, "0:v");
        ASSERT_EQ(reference.frames.size(), static_cast<std::size_t>(fields));
        EXPECT_EQ(readWithFFmpeg(folder(), whole, "0:a").frames == readWithFFmpeg(folder(), c.sound, "0:a").frames,
                  c.copied);

        const long limit = static_cast<long>(fs::file_size(file(whole)) / 2048);
        const Outcome outcome = decode("output=" + name + settings, limit);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, "File write error : " + file(name) + " : File too large\n");
        EXPECT_EQ(readWithFFmpeg(folder(), name).complaints, "");
        const Reading cut = readWithFFmpeg(folder(), name, "0:v");
        EXPECT_GE(cut.frames.size(), 2u);
        EXPECT_LT(cut.frames.size(), static_cast<std::size_t>(fields));
        EXPECT_EQ(cut.frames,
                  std::vector<std::string>(reference.frames.begin(),
                                           reference.frames.begin() + static_cast<long>(cut.frames.size())));
        // The sound stream is there (FFmpeg complains of a map that
        // matches none) and reads to its end; a cut within its first packet
        // keeps none of it.
        EXPECT_EQ(readWithFFmpeg(folder(), name, "0:a").complaints, "");
        EXPECT_FALSE(hiddenFileIn(folder()));
    }
}

// When not even one frame fits, no file is made and the old one stays.
TEST_F(CutShortOutput, NoFrameFittingLeavesTheOldFile)
{
    writeText(file("old.avi"), "an earlier output");
    const Outcome outcome = decode("output=old.avi", 8);
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "File write error : " + file("old.avi") + " : File too large\n");
    EXPECT_EQ(text(file("old.avi")), "an earlier output");
    EXPECT_FALSE(hiddenFileIn(folder()));
}

// SIGINT, SIGTERM and SIGHUP, 20 times each, at random moments from the
// start of the process to near the end of a whole run: each run ends as
// interrupted with the shell's status for its signal (or had finished),
// leaves a readable file or none, and no temporary file.
TEST_F(CutShortOutput, SignalsAtAnyMomentLeaveAWholeFileOrNone)
{
    std::vector<std::string> arguments{CVDECODE_PATH, "bars.ntsc", "threads=1", "fftWisdom=" + sharedWisdom(),
                                       "output=out.avi"};
    std::vector<char*> argv;
    for (std::string& a : arguments)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const auto start = [&] {
        pid_t child = 0;
        const std::string here = fs::current_path().string();
        fs::current_path(folder());
        EXPECT_EQ(posix_spawn(&child, CVDECODE_PATH, &actions, nullptr, argv.data(), environ), 0);
        fs::current_path(here);
        return child;
    };
    const auto statusOf = [](pid_t child) {
        int status = 0;
        waitpid(child, &status, 0);
        // Killed before its handler was in place (no file exists that early),
        // the shell would give the same status.
        return WIFSIGNALED(status) ? 128 + WTERMSIG(status) : WEXITSTATUS(status);
    };

    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(statusOf(start()), 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
    fs::remove(file("out.avi"));

    std::mt19937 random(26);
    int interrupted = 0;
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        for (int run = 0; run < 20; ++run) {
            SCOPED_TRACE("signal " + std::to_string(signal) + ", run " + std::to_string(run));
            // Half of the runs within the first 100 ms, the rest anywhere in a whole run.
            const long span = run % 2 == 0 ? 100000 : static_cast<long>(whole.count());
            const auto delay = std::chrono::microseconds(std::uniform_int_distribution<long>(0, span)(random));
            const pid_t child = start();
            std::this_thread::sleep_for(delay);
            kill(child, signal);
            const int status = statusOf(child);
            if (status != 0) {
                EXPECT_EQ(status, 128 + signal);
                ++interrupted;
            }
            EXPECT_FALSE(hiddenFileIn(folder()));
            if (fs::exists(file("out.avi"))) {
                const MediaReader reader(String(std::string_view(file("out.avi"))));
                EXPECT_GE(reader.frameCount(), 1);
                EXPECT_LE(reader.frameCount(), fields);
                if (status == 0) {
                    EXPECT_EQ(reader.frameCount(), fields);
                }
                fs::remove(file("out.avi"));
            }
        }
    }
    posix_spawn_file_actions_destroy(&actions);
    EXPECT_GT(interrupted, 30);
}

} // namespace
