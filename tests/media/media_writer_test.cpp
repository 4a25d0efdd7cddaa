/*
 * Drives MediaWriter end to end and judges the result from outside: clips of a computed test
 * pattern are written, then read back through MediaReader for their pixels and through ffprobe for
 * codec, rate and frame count. The pattern depends on the frame number and the pixel position, so
 * the expected colours are recomputed at comparison time and no reference files are kept. Output
 * goes into a TemporaryDirectory made by each test. The tests that need ffprobe skip themselves
 * when it is missing; the refusal and worker tests run without it.
 */
#include "media/media_writer.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace media_fixtures;

namespace {

String text(const std::string& s) { return String(std::string_view(s)); }

// A row of 67 pixels takes 201 bytes, which is not a multiple of 4, so a mix-up between row length
// and stride shows up as wrong pixels.
constexpr int width = 67, height = 21, frames = 3;

// Exceptions from the writer pass through to the caller, which the standard output test relies on
// to restore its descriptor first.
void writeClip(const std::string& path, const char* code)
{
    MediaWriter writer;
    writer.open(text(path), width, height, 60000, 1001, text(code));
    const int stride = 3 * width + 1; // rows padded as the caller likes
    std::vector<unsigned char> bits(static_cast<std::size_t>(stride) * height);
    for (int f = 0; f < frames; ++f) {
        fillBottomUp(bits.data(), stride, width, height, f);
        writer.writeFrame(bits.data(), stride);
    }
    writer.close();
}

// Mean and largest channel difference of every frame read back from the
// test pictures.
void expectPictures(const std::string& file, const std::string& label, double meanTolerance)
{
    MediaReader reader(text(file));
    // A failed ASSERT returns from this helper only, so the calling test goes on to its next
    // container and code.
    ASSERT_EQ(reader.frameCount(), frames) << label;
    for (int f = 0; f < frames; ++f) {
        const unsigned char* rows = reader.frame(f) + MediaReader::headerSize;
        long sum = 0;
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The reader's own stride is used here, since it need not equal the 202 bytes per
                // row that writeClip passed in.
                const Bgr got = pixelOfBottomUp(rows, reader.stride(), height, x, y);
                const Bgr want = patternColour(f, x, y);
                for (int d : {got.b - want.b, got.g - want.g, got.r - want.r}) {
                    worst = std::max(worst, std::abs(d));
                    sum += std::abs(d);
                }
            }
        // A tolerance of 0 demands that the worst single channel match, because a mean could hide
        // one wrong pixel. Otherwise the sum is averaged over 3 * 67 * 21 = 4221 channel values,
        // so a tolerance of 16 allows a sum of up to 67536 per frame.
        if (meanTolerance == 0)
            EXPECT_EQ(worst, 0) << label << " frame " << f;
        else
            EXPECT_LE(sum / (3.0 * width * height), meanTolerance) << label << " frame " << f;
    }
}

struct Probe
{
    std::string codec;
    std::string rate;
    std::string frameCount;
};

Probe probe(const TemporaryDirectory& dir, const std::string& file)
{
    // -count_frames makes ffprobe decode the stream and count what it gets, so nb_read_frames does
    // not rest on a count stored in the header. nw=1 drops the section wrappers and leaves bare
    // key=value lines.
    const CommandResult r = runCommand("ffprobe -v error -select_streams v:0 -count_frames -show_entries "
                                       "stream=codec_name,r_frame_rate,nb_read_frames -of default=nw=1 "
                                           + quoted(file),
                                       dir.file("probe.out"));
    EXPECT_EQ(r.status, 0) << file;
    Probe p;
    std::istringstream lines(r.output);
    for (std::string line; std::getline(lines, line);) {
        // For "r_frame_rate=60000/1001" eq is 12, giving that key and the value "60000/1001". A
        // key that is neither of the two named below lands in frameCount.
        const std::size_t eq = line.find('=');
        const std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        (key == "codec_name" ? p.codec : key == "r_frame_rate" ? p.rate : p.frameCount) = value;
    }
    return p;
}

// The rate as ffprobe reads it back: exactly 60000/1001, except from
// Matroska, whose millisecond timestamps and nanosecond frame duration hold
// only the nearest rate it can express.
void expectRate(const std::string& rate, const std::string& label)
{
    // The container is recognised from the label, so callers must put the extension in it, in
    // lower case for Matroska.
    if (label.find(".mkv") == std::string::npos) {
        EXPECT_EQ(rate, "60000/1001") << label;
        return;
    }
    // The fraction is divided out before comparing. A frame duration rounded to 16683333 ns, for
    // instance, is only about 0.02 ppm away from 1001/60000 s, well inside the tolerance.
    const double got = std::stod(rate.substr(0, rate.find('/'))) / std::stod(rate.substr(rate.find('/') + 1));
    EXPECT_NEAR(got, 60000.0 / 1001, 60000.0 / 1001 * 1e-6) << label << ": " << rate; // within 1 ppm
}

struct ContainerCase
{
    const char* extension;
    std::vector<const char*> codes;
};

} // namespace

// Every code a container takes: the stream FFmpeg reads back has the codec,
// the frames and the rate, and the pictures upright, in colour order and,
// for the lossless codes, exact.
TEST(MediaWriter, WritesEveryContainerByItsExtension)
{
    if (!haveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    // Maps each code to the name ffprobe reports. Every code used in the cases below needs an
    // entry, because the lookup result is dereferenced without a check against the end.
    const std::pair<const char*, const char*> codecs[] = {{"ulrg", "utvideo"}, {"DIB ", "rawvideo"}, {"FFV1", "ffv1"},
                                                          {"HFYU", "huffyuv"}, {"MJPG", "mjpeg"},    {"H264", "h264"}};
    // The upper-case .MOV also checks that the extension is matched regardless of case.
    const ContainerCase cases[] = {
        {".mkv", {"ulrg", "FFV1", "HFYU", "MJPG", "H264"}},
        {".MOV", {"ulrg", "DIB ", "FFV1", "HFYU", "MJPG", "H264"}},
        {".nut", {"ulrg", "DIB ", "FFV1", "HFYU", "MJPG", "H264"}},
        {".mp4", {"H264"}},
    };
    TemporaryDirectory dir;
    for (const ContainerCase& c : cases)
        for (const char* code : c.codes) {
            const std::string label = std::string(c.extension) + " " + code;
            // The name depends on the extension alone, so each code overwrites the clip of the one
            // before; leftovers of an earlier clip would upset the checks.
            const std::string file = dir.file(std::string("out") + c.extension);
            writeClip(file, code);
            const Probe p = probe(dir, file);
            const auto codec = std::find_if(std::begin(codecs), std::end(codecs),
                                            [&](const auto& entry) { return std::string(entry.first) == code; });
            EXPECT_EQ(p.codec, codec->second) << label;
            EXPECT_EQ(p.frameCount, std::to_string(frames)) << label;
            expectRate(p.rate, label);
            const bool lossy = std::string(code) == "MJPG" || std::string(code) == "H264";
            expectPictures(file, label, lossy ? 16 : 0);
        }
}

// A code the container does not take, and an extension of no container, are
// refused before anything is written, with what would fit.
TEST(MediaWriter, RefusesWhatTheContainerDoesNotTake)
{
    TemporaryDirectory dir;
    const struct
    {
        const char* name;
        const char* code;
        std::string message;
    } cases[] = {
        {"out.mp4", "ulrg",
         "Compressor not available : \"ulrg\" does not fit a .mp4 file; the codes that fit are \"H264\""},
        {"out.mkv", "DIB ",
         "Compressor not available : \"DIB \" does not fit a .mkv file; the codes that fit are \"ulrg\", \"FFV1\", "
         "\"HFYU\", \"MJPG\", \"H264\""},
        {"out.webm", "ulrg",
         "Unsupported : " + dir.file("out.webm")
             + " : the extension chooses the container, one of .avi, .mkv, .mov, .mp4 and .nut (a name without "
               "one is AVI), or \"-\" for NUT on standard output"},
    };
    for (const auto& c : cases) {
        MediaWriter writer;
        try {
            // Reaching the next line means nothing was thrown. ADD_FAILURE is not fatal, so the
            // remaining cases still run.
            writer.open(text(dir.file(c.name)), 16, 8, 60000, 1001, text(c.code));
            ADD_FAILURE() << c.name << " opened with " << c.code;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().toStdString(), c.message);
        }
    }
    // Checked once after all the cases, so a file left behind by any of them fails the test.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));
}

// "-" writes NUT to standard output, with no file beside it.
TEST(MediaWriter, DashWritesNutToStandardOutput)
{
    if (!haveProgram("ffprobe"))
        GTEST_SKIP() << "ffprobe is not installed";
    TemporaryDirectory dir;
    // The name has no extension, so ffprobe has to recognise NUT from the content.
    const std::string file = dir.file("piped");
    // Keeps the real standard output so that it can be put back after the clip is written.
    const int saved = ::dup(1);
    const int out = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    ASSERT_GE(out, 0);
    ::dup2(out, 1);
    ::close(out);
    // The error is held as text and asserted only after descriptor 1 is restored; a report printed
    // earlier would end up inside the NUT file.
    std::string failure;
    try {
        writeClip("-", "ulrg");
    } catch (const Exception& e) {
        failure = e.message().toStdString();
    }
    ::dup2(saved, 1);
    ::close(saved);
    ASSERT_EQ(failure, "");
    EXPECT_FALSE(std::filesystem::exists("-"));
    const CommandResult format = runCommand(
        "ffprobe -v error -show_entries format=format_name -of csv=p=0 " + quoted(file), dir.file("format.out"));
    EXPECT_EQ(format.output, "nut\n");
    const Probe p = probe(dir, file);
    EXPECT_EQ(p.codec, "utvideo");
    EXPECT_EQ(p.frameCount, std::to_string(frames));
    EXPECT_EQ(p.rate, "60000/1001");
}

// Frames encoded by back ends of their own on two worker threads and handed
// back in order make the very file that the writer makes by itself.
TEST(MediaWriter, FramesEncodedOnWorkersMakeTheSameFile)
{
    TemporaryDirectory dir;
    const int stride = 3 * width;
    const int count = 6;
    // Sized in full before any thread starts and only read afterwards, so the workers share the
    // bitmaps without a lock.
    std::vector<std::vector<unsigned char>> bitmaps(count, std::vector<unsigned char>(stride * height));
    for (int f = 0; f < count; ++f)
        fillBottomUp(bitmaps[f].data(), stride, width, height, f);
    const auto contents = [](const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    for (const char* code : {"ulrg", "DIB "}) {
        {
            MediaWriter alone;
            alone.open(text(dir.file("alone.avi")), width, height, 60000, 1001, text(code));
            for (const auto& bits : bitmaps)
                alone.writeFrame(bits.data(), stride);
            alone.close();
        }
        MediaWriter writer;
        writer.open(text(dir.file("workers.avi")), width, height, 60000, 1001, text(code));
        // Splitting the frames between encoders is valid only if no frame depends on another. The
        // assertion comes before any thread exists, so returning here leaves none unjoined.
        ASSERT_TRUE(writer.compressor().framesIndependent()) << code;
        const Compressor compressor = writer.compressor();
        const BackEndSetup setup = writer.backEndSetup();
        // One slot per frame, allocated up front: each worker assigns only to its own elements and
        // the outer vector never grows, so no mutex is needed.
        std::vector<std::vector<unsigned char>> packets(count);
        std::vector<std::thread> workers;
        for (int w = 0; w < 2; ++w)
            workers.emplace_back([&, w] {
                // Each thread makes its own back end, so no encoder state is shared; w is captured
                // by value because the loop changes it while threads run.
                const auto backEnd = compressorTable::makeBackEnd(compressor, setup);
                // Worker 0 encodes frames 0, 2 and 4, worker 1 frames 1, 3 and 5. The callback
                // copies the bytes so that they outlast the call.
                for (int f = w; f < count; f += 2)
                    backEnd->encode(bitmaps[f].data(), stride, f,
                                    [&](const EncodedPacket& p) { packets[f].assign(p.bytes.begin(), p.bytes.end()); });
            });
        // Both joins must come before the packets are read, as they make the workers' writes
        // visible to this thread.
        for (std::thread& t : workers)
            t.join();
        // Packets go in by frame number, whichever worker finished first.
        for (int f = 0; f < count; ++f)
            writer.writePacket({packets[f], f, f, 1, true});
        EXPECT_EQ(writer.frameCount(), count);
        writer.close();
        // Compared only after both writers are closed, byte for byte over the whole file, so
        // headers and index count as well as the frames.
        EXPECT_EQ(contents(dir.file("workers.avi")), contents(dir.file("alone.avi"))) << code;
    }
}
