#include "media/video_file_writer.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

using namespace media_fixtures;

namespace {

String text(const std::string& s) { return String(std::string_view(s)); }

FileSystemObject pathOf(const std::string& s) { return FileSystemObject(text(s)); }

std::string messageOf(const Exception& e) { return e.message().toStdString(); }

// Opens a writer and expects it to fail with `message`.
void expectOpenFails(const std::string& path, const char* compressor, const std::string& message)
{
    VideoFileWriter writer;
    try {
        writer.open(pathOf(path), 16, 8, 60000, 1001, text(compressor));
        ADD_FAILURE() << "opened " << path << " with " << compressor;
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), message) << compressor;
    }
    writer.close(); // safe after a failed open
}

void writeFrames(VideoFileWriter& writer, int width, int height, int frames)
{
    for (int f = 0; f < frames; ++f) {
        fillBottomUp(writer.bits(), writer.stride(), width, height, f);
        writer.writeFrame();
    }
}

// The stream as ffprobe sees it: "key=value" lines of the stream entries,
// and the flags of every packet ("K" marks a key frame).
struct Probe
{
    std::map<std::string, std::string> stream;
    std::vector<std::string> packetFlags;
};

Probe probe(const TemporaryDirectory& dir, const std::string& file)
{
    Probe result;
    const CommandResult s =
        runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                   "stream=codec_tag_string,width,height,r_frame_rate,time_base,nb_frames -of default=nw=1 "
                       + quoted(file),
                   dir.file("probe.out"));
    EXPECT_EQ(s.status, 0) << file;
    std::istringstream lines(s.output);
    for (std::string line; std::getline(lines, line);)
        if (const auto eq = line.find('='); eq != std::string::npos)
            result.stream[line.substr(0, eq)] = line.substr(eq + 1);
    const CommandResult p =
        runCommand("ffprobe -v error -select_streams v:0 -show_entries packet=flags -of csv=p=0 " + quoted(file),
                   dir.file("packets.out"));
    EXPECT_EQ(p.status, 0) << file;
    std::istringstream packets(p.output);
    for (std::string line; std::getline(packets, line);)
        if (!line.empty())
            result.packetFlags.push_back(line);
    return result;
}

// Differences of the channels between frame `f` as the media layer reads it
// back and the picture written: the largest, and the mean.
struct Difference
{
    int worst = 0;
    double mean = 0;
};

Difference difference(MediaReader& reader, int f)
{
    const unsigned char* rows = reader.frame(f) + MediaReader::headerSize;
    Difference d;
    long sum = 0;
    for (int y = 0; y < reader.height(); ++y)
        for (int x = 0; x < reader.width(); ++x) {
            const Bgr got = pixelOfBottomUp(rows, reader.stride(), reader.height(), x, y);
            const Bgr want = patternColour(f, x, y);
            for (int delta : {got.b - want.b, got.g - want.g, got.r - want.r}) {
                d.worst = std::max(d.worst, std::abs(delta));
                sum += std::abs(delta);
            }
        }
    d.mean = static_cast<double>(sum) / (3.0 * reader.width() * reader.height());
    return d;
}

} // namespace

TEST(VideoFileWriter, NamesTheServiceFailureCodes)
{
    const std::pair<std::uint32_t, const char*> cases[] = {
        {0x80044065, "Unsupported"},
        {0x8004406E, "File write error"},
        {0x8004406F, "File open error"},
        {0x80044070, "Compressor error"},
        {0x80044071, "Compressor not available"},
        {0x80044075, "Can't compress"},
        {0x800440C6, "Aborted by user"},
        {0x80004005, "Error code: 0x80004005"},
        {0x0000002A, "Error code: 0x0000002A"},
    };
    for (const auto& [code, message] : cases)
        EXPECT_EQ(videoFileErrorMessage(code).toStdString(), message);
}

TEST(VideoFileWriter, PadsRowsToFourBytes)
{
    TemporaryDirectory dir;
    VideoFileWriter writer;
    writer.open(pathOf(dir.file("wide.avi")), 641, 5, 60000, 1001, "DIB ");
    EXPECT_EQ(writer.stride(), 1924);
    EXPECT_EQ(writer.sizeImage(), 1924 * 5);
    ASSERT_NE(writer.bits(), nullptr);
}

// Every compressor: three frames of an odd-sized picture written and read
// back (through the media layer and through ffprobe): the size, the exact
// rate 60000/1001, three frames that are all key frames, and for the
// lossless compressors the very pixels written, upright and in colour order.
struct CompressorCase
{
    const char* code;
    const char* tag; // the codec tag in the file
    // Mean channel difference allowed, 0 for lossless. The test picture's
    // colour changes at every pixel, which colour subsampling blurs; a
    // flipped picture or swapped channels differ by far more.
    double meanTolerance;
};

class VideoFileWriterCompressor : public testing::TestWithParam<CompressorCase>
{};

TEST_P(VideoFileWriterCompressor, WritesKeyFramesAtTheExactRate)
{
    const CompressorCase& c = GetParam();
    TemporaryDirectory dir;
    const std::string file = dir.file("out.avi");
    const int width = 67, height = 21, frames = 3;
    {
        VideoFileWriter writer;
        writer.open(pathOf(file), width, height, 60000, 1001, text(c.code));
        writeFrames(writer, width, height, frames);
        EXPECT_EQ(writer.frameCounter(), frames);
        writer.close();
    }

    MediaReader reader(text(file));
    EXPECT_EQ(reader.width(), width);
    EXPECT_EQ(reader.height(), height);
    EXPECT_EQ(reader.frameCount(), frames);
    for (int f = 0; f < frames; ++f) {
        const Difference d = difference(reader, f);
        if (c.meanTolerance == 0) {
            EXPECT_EQ(d.worst, 0) << c.code << " frame " << f;
        } else {
            EXPECT_LE(d.mean, c.meanTolerance) << c.code << " frame " << f;
        }
    }

    if (!haveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    const Probe p = probe(dir, file);
    EXPECT_EQ(p.stream.at("width"), std::to_string(width));
    EXPECT_EQ(p.stream.at("height"), std::to_string(height));
    EXPECT_EQ(p.stream.at("r_frame_rate"), "60000/1001");
    EXPECT_EQ(p.stream.at("time_base"), "1001/60000");
    EXPECT_EQ(p.stream.at("nb_frames"), "3");
    EXPECT_EQ(p.stream.at("codec_tag_string"), c.tag);
    ASSERT_EQ(p.packetFlags.size(), 3u);
    for (const std::string& flags : p.packetFlags)
        EXPECT_EQ(flags.substr(0, 1), "K");
}

INSTANTIATE_TEST_SUITE_P(Codes, VideoFileWriterCompressor,
                         testing::Values(CompressorCase{"ulrg", "ULRG", 0}, CompressorCase{"DIB ", "[0][0][0][0]", 0},
                                         CompressorCase{"FFV1", "FFV1", 0}, CompressorCase{"HFYU", "HFYU", 0},
                                         CompressorCase{"MJPG", "MJPG", 16}, CompressorCase{"H264", "H264", 16}),
                         [](const testing::TestParamInfo<CompressorCase>& info) {
                             std::string name = info.param.code;
                             name.erase(std::remove(name.begin(), name.end(), ' '), name.end());
                             return name;
                         });

// ffmpeg's own decoding of a lossless file gives the pictures top row first,
// blue, green, red: the orientation and colour order do not hinge on our reader.
TEST(VideoFileWriter, LosslessFileDecodesUprightInFFmpeg)
{
    if (!haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TemporaryDirectory dir;
    const int width = 9, height = 4;
    for (const char* code : {"ulrg", "DIB "}) {
        const std::string file = dir.file("out.avi");
        const std::string raw = dir.file("out.bgr");
        VideoFileWriter writer;
        writer.open(pathOf(file), width, height, 60000, 1001, text(code));
        writeFrames(writer, width, height, 1);
        writer.close();
        ASSERT_EQ(
            runCommand("ffmpeg -nostdin -v error -y -i " + quoted(file) + " -f rawvideo -pix_fmt bgr24 " + quoted(raw),
                       dir.file("ffmpeg.out"))
                .status,
            0);
        std::ifstream in(raw, std::ios::binary);
        const std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ASSERT_EQ(bytes.size(), static_cast<size_t>(width * height * 3)) << code;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const unsigned char* p = &bytes[(y * width + x) * 3];
                EXPECT_EQ((Bgr{p[0], p[1], p[2]}), patternColour(0, x, y)) << code << " " << x << "," << y;
            }
    }
}

TEST(VideoFileWriter, ZeroFramesGiveAValidEmptyFile)
{
    TemporaryDirectory dir;
    const std::string file = dir.file("empty.avi");
    {
        VideoFileWriter writer;
        writer.open(pathOf(file), 640, 480, 60000, 1001);
        writer.close();
    }
    MediaReader reader(text(file));
    EXPECT_EQ(reader.width(), 640);
    EXPECT_EQ(reader.height(), 480);
    EXPECT_EQ(reader.frameCount(), 0);
    if (!haveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    const Probe p = probe(dir, file);
    EXPECT_EQ(p.stream.at("r_frame_rate"), "60000/1001");
    EXPECT_TRUE(p.packetFlags.empty());
}

// A run that fails after three frames: the writer is destroyed while the
// exception passes, and the file holds those three frames, index and all.
TEST(VideoFileWriter, ExceptionAfterThreeFramesLeavesThemReadable)
{
    TemporaryDirectory dir;
    const std::string file = dir.file("partial.avi");
    const int width = 40, height = 30;
    try {
        VideoFileWriter writer;
        writer.open(pathOf(file), width, height, 60000, 1001);
        writeFrames(writer, width, height, 3);
        throw std::runtime_error("the run fails");
    } catch (const std::runtime_error&) {}
    MediaReader reader(text(file));
    ASSERT_EQ(reader.frameCount(), 3);
    for (int f = 0; f < 3; ++f)
        EXPECT_EQ(difference(reader, f).worst, 0) << "frame " << f;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "files left beside it";
    if (!haveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    EXPECT_EQ(probe(dir, file).packetFlags.size(), 3u);
}

// Each failure starts with the writer's text of the step and names what
// failed and why.
// Two runs writing one output at once, their frames interleaved: the file
// left is the whole of the run that finished last, and the previous output
// stays readable until then.
TEST(VideoFileWriter, ConcurrentRunsLeaveOneCompleteFile)
{
    TemporaryDirectory dir;
    const std::string file = dir.file("out.avi");
    {
        VideoFileWriter previous;
        previous.open(pathOf(file), 24, 10, 60000, 1001, "DIB ");
        writeFrames(previous, 24, 10, 1);
    }
    VideoFileWriter longer, shorter;
    longer.open(pathOf(file), 40, 30, 60000, 1001, "ulrg");
    shorter.open(pathOf(file), 32, 16, 60000, 1001, "FFV1");
    for (int f = 0; f < 5; ++f) {
        fillBottomUp(longer.bits(), longer.stride(), 40, 30, f);
        longer.writeFrame();
        if (f < 2) {
            fillBottomUp(shorter.bits(), shorter.stride(), 32, 16, f);
            shorter.writeFrame();
        }
    }
    EXPECT_EQ(MediaReader(text(file)).frameCount(), 1);
    shorter.close();
    EXPECT_EQ(MediaReader(text(file)).width(), 32);
    longer.close();
    MediaReader reader(text(file));
    EXPECT_EQ(reader.width(), 40);
    ASSERT_EQ(reader.frameCount(), 5);
    for (int f = 0; f < 5; ++f)
        EXPECT_EQ(difference(reader, f).worst, 0) << "frame " << f;
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "files left beside it";
}

TEST(VideoFileWriter, FailsWithTheServiceMessages)
{
    TemporaryDirectory dir;
    const std::string codes = "\"ulrg\", \"DIB \", \"FFV1\", \"HFYU\", \"MJPG\", \"H264\"";
    expectOpenFails(dir.file("missing/out.avi"), "ulrg",
                    "File open error : " + dir.file("missing/out.avi") + " : No such file or directory");
    std::filesystem::create_directory(dir.file("folder.avi"));
    expectOpenFails(dir.file("folder.avi"), "ulrg",
                    "File open error : " + dir.file("folder.avi") + " : Is a directory");
    for (const char* code : {"XVID", "ULRG", "DIB", "ulrgx", ""})
        expectOpenFails(dir.file("out.avi"), code,
                        "Compressor not available : \"" + std::string(code) + "\" is not one of " + codes);
    expectOpenFails(dir.file("missing/out.avi"), "XVID", "Compressor not available : \"XVID\" is not one of " + codes);

    VideoFileWriter writer;
    try {
        writer.open(FileSystemObject(), 16, 8, 60000, 1001);
        ADD_FAILURE() << "opened a null path";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "File open error : no path was given");
    }
    EXPECT_FALSE(std::filesystem::exists("(unknown path)"));
}

// An encoder that refuses the picture: FFmpeg's reason reaches the message.
TEST(VideoFileWriter, CompressorFailureCarriesFFmpegsReason)
{
    TemporaryDirectory dir;
    VideoFileWriter writer;
    try {
        writer.open(pathOf(dir.file("out.avi")), 70000, 2, 60000, 1001, "MJPG");
        ADD_FAILURE() << "Motion JPEG took 70000 columns";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e).rfind("Compressor error : mjpeg : ", 0), 0u) << messageOf(e);
    }
    EXPECT_FALSE(std::filesystem::exists(dir.file("out.avi")));
}

// The compressor is settled before the file is touched: a wrong code leaves
// the previous output as it was.
TEST(VideoFileWriter, UnknownCompressorLeavesAnExistingFileAlone)
{
    TemporaryDirectory dir;
    const std::string file = dir.file("out.avi");
    std::ofstream(file) << "previous output";
    try {
        VideoFileWriter writer;
        writer.open(pathOf(file), 16, 8, 60000, 1001, "XVID");
        ADD_FAILURE() << "opened with XVID";
    } catch (const Exception&) {}
    EXPECT_EQ(std::filesystem::file_size(file), 15u);
}

TEST(VideoFileWriter, WritingWithoutAnOpenFileFails)
{
    VideoFileWriter writer;
    try {
        writer.writeFrame();
        FAIL() << "wrote a frame without a file";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Bad AVIFile handle : no file is open");
    }
    EXPECT_EQ(writer.frameCounter(), 0);
}

TEST(VideoFileWriter, RefusesAnEmptyPicture)
{
    TemporaryDirectory dir;
    for (const auto& [w, h] : {std::pair{0, 480}, std::pair{640, 0}, std::pair{-1, 10}}) {
        VideoFileWriter writer;
        try {
            writer.open(pathOf(dir.file("out.avi")), w, h, 60000, 1001);
            ADD_FAILURE() << w << " x " << h << " opened";
        } catch (const Exception& e) {
            EXPECT_EQ(messageOf(e), "Invalid argument");
        }
        EXPECT_FALSE(std::filesystem::exists(dir.file("out.avi")));
    }
}

// A full disk: the frame that cannot be stored fails with "File write
// error", and so does finishing the file.
TEST(VideoFileWriter, FullDiskGivesFileWriteError)
{
    if (!std::filesystem::exists("/dev/full"))
        GTEST_SKIP() << "no full device";
    VideoFileWriter writer;
    // The header is written out at once, so the full disk shows on opening.
    try {
        writer.open(pathOf("/dev/full"), 320, 240, 60000, 1001, "DIB ");
        FAIL() << "a file opened on a full disk";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "File write error : /dev/full : No space left on device");
    }
    writer.close();
}
