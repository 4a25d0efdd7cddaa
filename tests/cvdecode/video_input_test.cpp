// cvdecode on a video: the frames of cvencode followed by cvdecode, the
// video's sound in step with its pictures in every container, the sound
// beside a capture, sample streams on standard input, and one-line failures
// for inputs it cannot use.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/capture_files.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace program_fixture;

namespace {

constexpr double fieldSeconds = 1001.0 / 60000.0;
constexpr int samplesPerField = 238875;

class VideoInput : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return _directory.file(name); }
    // The directory's path as a shell word, for commands run in it.
    std::string here() const { return shellQuoted(_directory.file("")); }

    Outcome decode(const std::string& arguments)
    {
        return runIn(_directory.file(""), CVDECODE_PATH, arguments + " fftWisdom=" + shellQuoted(sharedWisdom()));
    }
    Outcome encode(const std::string& arguments) { return runIn(_directory.file(""), CVENCODE_PATH, arguments); }

    // Runs a shell command in the directory; its status.
    int shell(const std::string& command) const
    {
        return std::system(("cd " + here() + " && " + command + " 2>/dev/null").c_str());
    }
    void ffmpeg(const std::string& arguments) const
    {
        ASSERT_EQ(shell("ffmpeg -nostdin -v error -y " + arguments), 0) << arguments;
    }
    // What a program prints to standard output.
    std::string output(const std::string& command) const
    {
        return test_support::runCommand("cd " + here() + " && " + command, file(".captured")).output;
    }
    // Each stream's codec and type, "utvideo,video" one a line.
    std::string streams(const std::string& path) const
    {
        return output("ffprobe -v error -show_entries stream=codec_type,codec_name -of csv=p=0:nk=1 "
                      + shellQuoted(path));
    }
    // The pictures, frame by frame, as FFmpeg's framemd5 lists them.
    std::string frameDigests(const std::string& path) const
    {
        return output("ffmpeg -nostdin -v error -i " + shellQuoted(path) + " -map 0:v -f framemd5 -");
    }
    // The mean luma of each frame, from a picture shrunk to 8 x 8.
    std::vector<double> frameBrightness(const std::string& path) const
    {
        const std::string grey = output("ffmpeg -nostdin -v error -i " + shellQuoted(path)
                                        + " -map 0:v -vf scale=8:8 -f rawvideo -pix_fmt gray -");
        std::vector<double> means;
        for (std::size_t at = 0; at + 64 <= grey.size(); at += 64) {
            double sum = 0;
            for (std::size_t i = 0; i < 64; ++i)
                sum += static_cast<unsigned char>(grey[at + i]);
            means.push_back(sum / 64);
        }
        return means;
    }
    // The first audio stream as mono 16-bit samples at 48,000 Hz.
    std::vector<std::int16_t> sound(const std::string& path) const
    {
        const std::string bytes =
            output("ffmpeg -nostdin -v error -i " + shellQuoted(path) + " -map 0:a:0 -ac 1 -ar 48000 -f s16le -");
        std::vector<std::int16_t> samples(bytes.size() / 2);
        for (std::size_t i = 0; i < samples.size(); ++i)
            samples[i] = static_cast<std::int16_t>(static_cast<unsigned char>(bytes[2 * i])
                                                   | static_cast<unsigned char>(bytes[2 * i + 1]) << 8);
        return samples;
    }
    // The first audio stream's packets as they are stored, one digest.
    std::string soundPackets(const std::string& path) const
    {
        return output("ffmpeg -nostdin -v error -i " + shellQuoted(path)
                      + " -map 0:a:0 -c copy -f streamhash -hash md5 -");
    }
    // The digest of each of those packets, one a line.
    std::string soundPacketDigests(const std::string& path) const
    {
        return output("ffmpeg -nostdin -v error -i " + shellQuoted(path)
                      + " -map 0:a:0 -c copy -f framemd5 - | grep -v '^#' | sed 's/.*, //'");
    }
    int frameCount(const std::string& path) const
    {
        return std::stoi(output("ffprobe -v error -count_frames -select_streams v:0 -show_entries "
                                "stream=nb_read_frames -of csv=p=0 "
                                + shellQuoted(path)));
    }

    TemporaryDirectory _directory;
};

TEST_F(VideoInput, GivesTheFramesOfCvencodeFollowedByCvdecode)
{
    struct Clip
    {
        const char* name;
        const char* source; // lavfi
    };
    const Clip clips[] = {
        {"moving.mp4", "testsrc2=size=768x486:rate=30000/1001:duration=0.5"},
        {"odd.mkv", "testsrc=size=640x360:rate=25:duration=0.6"},
    };
    for (const Clip& clip : clips) {
        SCOPED_TRACE(clip.name);
        ffmpeg(std::string("-f lavfi -i ") + clip.source + " -pix_fmt yuv420p " + clip.name);
        const std::string name = clip.name;
        ASSERT_EQ(decode(name).status, 0);
        const Outcome encoded = encode(name + " signal.ntsc timing=time fit=fit");
        ASSERT_EQ(encoded.status, 0) << encoded.out;
        ASSERT_EQ(decode("signal.ntsc").status, 0);
        // The same file: the frames, the container and the compressor agree
        // byte for byte (neither clip has sound).
        EXPECT_EQ(text(file(name + ".avi")), text(file("signal.ntsc.avi")));
        EXPECT_GT(frameCount(file(name + ".avi")), 20);
    }
}

// A flash frame and a tone that both start at 1.0 s of a 2 s clip: in the
// output the flash and the tone come within a field of each other, and the
// output lasts as long as the clip, whether the sound is encoded or copied.
TEST_F(VideoInput, KeepsSoundAndPicturesInStep)
{
    for (const char* rate : {"25", "30000/1001", "60000/1001"}) {
        SCOPED_TRACE(rate);
        const std::string r = rate;
        ffmpeg(
            "-f lavfi -i \"color=black:size=320x240:rate=" + r
            + ":duration=2,drawbox=color=white:thickness=fill:enable='gte(t,1)*lt(t,1+1/(" + r
            + "))'\" -f lavfi -i \"sine=frequency=1000:sample_rate=48000:duration=2,volume=volume=0:enable='lt(t,1)'\""
              " -pix_fmt yuv420p -c:a aac -shortest flash.mp4");
        // AVI gets the sound encoded, QuickTime the input's packets.
        for (const char* output : {"flash.avi", "flash.mov"}) {
            SCOPED_TRACE(output);
            ASSERT_EQ(decode(std::string("flash.mp4 output=") + output).status, 0);

            const std::vector<double> brightness = frameBrightness(file(output));
            const auto bright = std::find_if(brightness.begin(), brightness.end(), [](double v) { return v > 128; });
            ASSERT_NE(bright, brightness.end());
            const double flash = static_cast<double>(bright - brightness.begin()) * fieldSeconds;

            const std::vector<std::int16_t> samples = sound(file(output));
            const auto loud =
                std::find_if(samples.begin(), samples.end(), [](std::int16_t s) { return std::abs(s) > 3000; });
            ASSERT_NE(loud, samples.end());
            const double tone = static_cast<double>(loud - samples.begin()) / 48000;

            EXPECT_NEAR(flash, 1.0, fieldSeconds);
            EXPECT_NEAR(tone, flash, fieldSeconds);
            EXPECT_NEAR(static_cast<double>(brightness.size()) * fieldSeconds, 2.0, fieldSeconds);
            EXPECT_NEAR(static_cast<double>(samples.size()) / 48000, 2.0, fieldSeconds);
        }
        EXPECT_EQ(soundPackets(file("flash.mov")), soundPackets(file("flash.mp4")));
    }
}

TEST_F(VideoInput, EachContainerCopiesTheSoundItTakesAndEncodesTheRest)
{
    const std::string picture = "-f lavfi -i testsrc=size=320x240:rate=25:duration=0.5 ";
    // AAC, whose encoder's priming comes before the start.
    ffmpeg(picture + "-f lavfi -i sine=sample_rate=44100:duration=0.5 -pix_fmt yuv420p -c:a aac clip.mp4");
    // FLAC, whose packets of 96 ms start with the pictures.
    ffmpeg(picture + "-f lavfi -i sine=sample_rate=48000:duration=0.5 -pix_fmt yuv420p -c:v ffv1 -c:a flac flac.mkv");
    // Opus, whose codec delay puts its first packet before the start.
    ffmpeg("-f lavfi -i sine=sample_rate=48000:duration=0.4 -c:a libopus tone.opus");
    // Pictures that start on the edge of a packet of an AAC sound, which
    // cannot be decoded without the packet before (Matroska puts the sound's
    // priming at 0 and the pictures one packet later than 0.32 s).
    ffmpeg("-itsoffset 0.32 " + picture
           + "-f lavfi -i sine=sample_rate=48000:duration=0.8 -pix_fmt yuv420p -c:v ffv1 -c:a aac delayed-aac.mkv");
    // FLAC that lasts twice as long as the pictures, which Matroska states
    // only in the tracks' tags.
    ffmpeg(picture + "-f lavfi -i sine=sample_rate=48000:duration=1 -pix_fmt yuv420p -c:v ffv1 -c:a flac long.mkv");
    struct Case
    {
        const char* sound; // the file the sound comes from
        const char* arguments;
        const char* output;
        const char* streams;
        bool copied;
    };
    const Case cases[] = {
        // MP4 and QuickTime hide the priming with an edit list.
        {"clip.mp4", "clip.mp4 compressor=H264", "out.mp4", "h264,video\naac,audio\n", true},
        {"clip.mp4", "clip.mp4", "out.mov", "utvideo,video\naac,audio\n", true},
        {"tone.opus", "clip.mp4 compressor=H264 audio=tone.opus", "opus.mp4", "h264,video\nopus,audio\n", true},
        {"flac.mkv", "flac.mkv", "out.mkv", "utvideo,video\nflac,audio\n", true},
        // Matroska, NUT and AVI cannot place sound before the file's start.
        {"clip.mp4", "clip.mp4", "out.avi", "utvideo,video\npcm_s16le,audio\n", false},
        {"clip.mp4", "clip.mp4", "aac.mkv", "utvideo,video\nflac,audio\n", false},
        {"clip.mp4", "clip.mp4", "out.nut", "utvideo,video\nflac,audio\n", false},
        {"tone.opus", "flac.mkv audio=tone.opus", "opus.mkv", "utvideo,video\nflac,audio\n", false},
        // AVI does not take Opus, nor QuickTime FLAC, which FFmpeg's table
        // of codecs lists.
        {"flac.mkv", "flac.mkv", "flac.mov", "utvideo,video\npcm_s16le,audio\n", false},
        {"tone.opus", "clip.mp4 audio=tone.opus", "opus.avi", "utvideo,video\npcm_s16le,audio\n", false},
        // The second field starts 16.7 ms into a FLAC packet; 20 fields
        // end 333.7 ms in, inside the packet from 288 to 384 ms.
        {"flac.mkv", "flac.mkv firstField=1", "start.mkv", "utvideo,video\nflac,audio\n", false},
        {"flac.mkv", "flac.mkv fieldCount=20", "end.mkv", "utvideo,video\nflac,audio\n", false},
        {"clip.mp4", "clip.mp4 firstField=1", "start.mov", "utvideo,video\npcm_s16le,audio\n", false},
        {"long.mkv", "long.mkv", "long.out.mkv", "utvideo,video\nflac,audio\n", false},
        {"delayed-aac.mkv", "delayed-aac.mkv", "delayed.mov", "utvideo,video\npcm_s16le,audio\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        const Outcome outcome = decode(std::string(c.arguments) + " output=" + c.output);
        ASSERT_EQ(outcome.status, 0) << outcome.out;
        EXPECT_EQ(streams(file(c.output)), c.streams);
        EXPECT_EQ(soundPackets(file(c.output)) == soundPackets(file(c.sound)), c.copied);
    }
    // Pictures that start 0.48 s into a FLAC sound, on the edge of its sixth
    // packet: the five before are left out and the rest copied, moved to
    // start with the first frame.
    ffmpeg("-itsoffset 0.48 " + picture
           + "-f lavfi -i sine=sample_rate=48000:duration=0.9 -pix_fmt yuv420p -c:v ffv1 -c:a flac delayed.mkv");
    ASSERT_EQ(decode("delayed.mkv output=delayed.out.mkv").status, 0);
    const std::string input = soundPacketDigests(file("delayed.mkv"));
    std::size_t fifth = 0;
    for (int i = 0; i < 5; ++i)
        fifth = input.find('\n', fifth) + 1;
    EXPECT_EQ(soundPacketDigests(file("delayed.out.mkv")), input.substr(fifth));
    EXPECT_EQ(output("ffprobe -v error -select_streams a -show_entries stream=start_time -of csv=p=0 delayed.out.mkv"),
              "0.000000\n");
    // NUT on standard output.
    ASSERT_EQ(shell(shellQuoted(CVDECODE_PATH) + " clip.mp4 output=- fftWisdom=" + shellQuoted(sharedWisdom())
                    + " >piped.nut"),
              0);
    EXPECT_EQ(streams(file("piped.nut")), "utvideo,video\nflac,audio\n");
}

TEST_F(VideoInput, SoundIsCutToTheFieldsWrittenOrLeftOut)
{
    ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=1 -f lavfi -i sine=sample_rate=48000:duration=1 "
           "-pix_fmt yuv420p -c:a aac clip.mp4");
    // A part of the input: the sound of those fields only.
    ASSERT_EQ(decode("clip.mp4 firstField=12 fieldCount=30 output=part.avi").status, 0);
    EXPECT_EQ(frameCount(file("part.avi")), 30);
    EXPECT_NEAR(static_cast<double>(sound(file("part.avi")).size()) / 48000, 30 * fieldSeconds, 0.002);

    ASSERT_EQ(decode("clip.mp4 audio=none output=silent.avi").status, 0);
    EXPECT_EQ(streams(file("silent.avi")), "utvideo,video\n");

    // Frames shown one per field at 25 a second run too fast for the sound.
    const Outcome frames = decode("clip.mp4 timing=frames output=frames.avi");
    ASSERT_EQ(frames.status, 0);
    EXPECT_EQ(streams(file("frames.avi")), "utvideo,video\n");
    EXPECT_NE(frames.err.find("The sound is left out: with timing frames"), std::string::npos) << frames.err;
}

TEST_F(VideoInput, ACaptureComesOutWithTheSoundBesideIt)
{
    const std::vector<unsigned char> samples = sample_files::encode(sample_files::colourBars(), 30);
    capture_files::Metadata m;
    m.isFirstField = capture_files::alternating(30);
    capture_files::writeSamples(file("capture.tbc"), capture_files::fieldsOf(samples, m));
    capture_files::writeJson(file("capture.tbc.json"), m);
    // Half a second of a stereo tone as the capture decoder writes it: raw
    // 16-bit little-endian at 44,100 Hz.
    ffmpeg("-f lavfi -i sine=sample_rate=44100:duration=0.5 -ac 2 -f s16le -c:a pcm_s16le capture.pcm");

    const Outcome outcome = decode("capture.tbc");
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(streams(file("capture.tbc.avi")), "utvideo,video\npcm_s16le,audio\n");
    EXPECT_NEAR(static_cast<double>(sound(file("capture.tbc.avi")).size()) / 48000, 0.5, fieldSeconds);
}

TEST_F(VideoInput, ASignalThroughAPipeGivesTheFramesOfTheOneCommand)
{
    ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=0.4 -pix_fmt yuv420p clip.mkv");
    ASSERT_EQ(shell(shellQuoted(CVENCODE_PATH) + " clip.mkv - | " + shellQuoted(CVDECODE_PATH)
                    + " - output=piped.avi fftWisdom=" + shellQuoted(sharedWisdom())),
              0);
    ASSERT_EQ(decode("clip.mkv timing=frames fit=none output=direct.avi").status, 0);
    const std::string piped = frameDigests(file("piped.avi"));
    EXPECT_EQ(piped, frameDigests(file("direct.avi")));
    EXPECT_EQ(frameCount(file("piped.avi")), 10);
}

TEST_F(VideoInput, InputsItCannotUseFailInOneLineNamingTheFile)
{
    ffmpeg("-f lavfi -i sine=duration=0.2 -c:a aac sound-only.mp4");
    ffmpeg("-f lavfi -i testsrc=size=320x240:rate=25:duration=0.2 -pix_fmt yuv420p clip.mp4");
    test_support::writeText(file("broken.wav"), "RIFF, or so it says");
    struct Case
    {
        const char* arguments;
        std::string message;
    };
    const Case cases[] = {
        {"sound-only.mp4", "No video stream in file " + file("sound-only.mp4") + "\n"},
        {"clip.mp4 audio=missing.wav", "Opening file " + file("missing.wav") + " : No such file or directory\n"},
        {"clip.mp4 audio=broken.wav", "Opening file " + file("broken.wav") + " : "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = decode(c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out.rfind(c.message, 0), 0u) << outcome.out;
        EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
        EXPECT_FALSE(std::filesystem::exists(file("clip.mp4.avi")));
    }

    // A stream cut in the middle of its fifth field: the four whole fields
    // before it are decoded and the file is complete.
    writeBytes(file("signal.ntsc"), sample_files::encode(sample_files::colourBars(), 6));
    const std::string cut = std::to_string(4 * samplesPerField + 1000);
    const int status = shell("head -c " + cut + " signal.ntsc | " + shellQuoted(CVDECODE_PATH)
                             + " - output=cut.avi fftWisdom=" + shellQuoted(sharedWisdom()) + " >message.txt");
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(text(file("message.txt")),
              "Standard input ends in the middle of a field: field 4 has 1000 of its 238875 samples; the 4 whole "
              "fields before it are decoded.\n");
    EXPECT_EQ(frameCount(file("cut.avi")), 4);
}

// The fields of a video are made on a thread of their own, and its frames
// are converted on others: a frame that cannot be read still ends the run
// with its one line, after the fields of the frames before it.
TEST_F(VideoInput, AVideoCutShortEndsAtTheFrameItLacks)
{
    ffmpeg("-f lavfi -i testsrc=size=768x486:rate=25 -frames:v 12 -c:v rawvideo -pix_fmt bgr24 cut.avi");
    std::filesystem::resize_file(file("cut.avi"), std::filesystem::file_size(file("cut.avi")) / 2);
    const Outcome outcome = decode("cut.avi timing=frames fit=none output=out.avi");
    EXPECT_EQ(outcome.status, 1);
    const std::string start = "Cannot decode frame ";
    ASSERT_EQ(outcome.out.rfind(start, 0), 0u) << outcome.out;
    EXPECT_EQ(std::count(outcome.out.begin(), outcome.out.end(), '\n'), 1) << outcome.out;
    const int lacking = std::stoi(outcome.out.substr(start.size()));
    EXPECT_NE(outcome.out.find(" of file " + file("cut.avi") + " : "), std::string::npos) << outcome.out;
    EXPECT_GE(lacking, 3);
    // One field per frame, and every frame before the one it lacks: the
    // failure ends the signal as the end of the video would, so the last
    // whole field does not wait for a next one.
    EXPECT_EQ(frameCount(file("out.avi")), lacking);
}

} // namespace
