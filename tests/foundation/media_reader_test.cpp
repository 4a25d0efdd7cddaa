/*
 * Runs MediaReader on real files and compares the bitmaps it delivers with known pictures. The
 * clips are written with MediaWriter or made by ffmpeg in a temporary directory, then opened, and
 * frames are fetched by index with frame() or in sequence with next(). A delivered frame is a
 * header followed by rows stored bottom-up, which the helpers read with y counted from the top.
 * Where ffmpeg is missing, the tests or cases that need it are left out.
 */
#include "foundation/platform/media_reader.h"

#include "foundation/exception.h"
#include "media/media_writer.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

using namespace media_fixtures;

namespace {

String text(const std::string& s) { return String(std::string_view(s)); }

std::string messageOf(const Exception& e) { return e.message().toStdString(); }

// Reads least significant byte first whatever the host's byte order, and needs no alignment. The
// top byte is cast before its shift because it would otherwise be promoted to int, where a value
// of 0x80 or more shifted by 24 doesn't fit.
std::uint32_t field32(const unsigned char* p)
{
    return p[0] | p[1] << 8 | p[2] << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::uint16_t field16(const unsigned char* p) { return static_cast<std::uint16_t>(p[0] | p[1] << 8); }

// Writes `frames` test pictures through the media layer.
void writeClip(const std::string& path, int width, int height, int frames, const char* compressor = "ulrg")
{
    MediaWriter writer;
    writer.open(text(path), width, height, 60000, 1001, text(compressor));
    // Bitmap rows are padded to a multiple of four bytes: 642 pixels take 1926 bytes, and (1926 +
    // 3) & ~3 gives 1928.
    const int stride = (3 * width + 3) & ~3;
    std::vector<unsigned char> bits(static_cast<size_t>(stride) * height);
    // With a count of 0 nothing is written between open and close, which gives the stream without
    // frames used further down.
    for (int f = 0; f < frames; ++f) {
        fillBottomUp(bits.data(), stride, width, height, f);
        writer.writeFrame(bits.data(), stride);
    }
    writer.close();
}

// Runs ffmpeg with the given input and output arguments; false when ffmpeg
// is missing.
bool runFFmpeg(const TemporaryDirectory& dir, const std::string& arguments)
{
    if (!haveProgram("ffmpeg"))
        return false;
    // -nostdin keeps ffmpeg from reading the test's input, and -y lets it overwrite a file without
    // asking.
    const CommandResult r = runCommand("ffmpeg -nostdin -v error -y " + arguments, dir.file("ffmpeg.out"));
    // An ffmpeg that is installed but fails marks the test as failed here; the false returned then
    // lets the caller stop before it uses the output.
    EXPECT_EQ(r.status, 0) << arguments;
    return r.status == 0;
}

bool convertWithFFmpeg(const TemporaryDirectory& dir, const std::string& from, const std::string& to,
                       const std::string& options)
{
    // The options stand between input and output, so they apply to the output. Unless they name a
    // format, ffmpeg picks the container from the extension of `to`.
    return runFFmpeg(dir, "-i " + quoted(from) + " " + options + " " + quoted(to));
}

// Every pixel of frame `index` as delivered, against the test picture.
void expectPattern(MediaReader& reader, int index, int tolerance = 0)
{
    // An exception from the reader passes through to the caller; the test of the truncated file
    // relies on this.
    const unsigned char* frame = reader.frame(index);
    const unsigned char* rows = frame + MediaReader::headerSize;
    // Keeps the largest difference of a single channel, so that a bad frame gives one failure and
    // not one for each pixel.
    int worst = 0;
    for (int y = 0; y < reader.height(); ++y)
        for (int x = 0; x < reader.width(); ++x) {
            const Bgr got = pixelOfBottomUp(rows, reader.stride(), reader.height(), x, y);
            const Bgr want = patternColour(index, x, y);
            worst = std::max({worst, std::abs(got.b - want.b), std::abs(got.g - want.g), std::abs(got.r - want.r)});
        }
    EXPECT_LE(worst, tolerance) << "frame " << index;
}

} // namespace

TEST(MediaReader, DeliversLosslessAviFramesAsBottomUpBitmaps)
{
    TemporaryDirectory dir;
    const std::string clip = dir.file("clip.avi");
    // The width 642 is chosen so that a row needs padding: its 1926 bytes of pixels are not a
    // multiple of four.
    writeClip(clip, 642, 3, 4);

    MediaReader reader(text(clip));
    EXPECT_EQ(reader.width(), 642);
    EXPECT_EQ(reader.height(), 3);
    EXPECT_EQ(reader.frameCount(), 4);
    EXPECT_EQ(reader.stride(), 1928);
    EXPECT_EQ(reader.frameSize(), 40 + 1928 * 3);

    const unsigned char* frame = reader.frame(0);
    // The offsets are those of a BITMAPINFOHEADER: size at 0, width at 4, height at 8, planes at
    // 12, bits per pixel at 14, compression at 16 and image size at 20.
    EXPECT_EQ(field32(frame), 40u);
    EXPECT_EQ(field32(frame + 4), 642u);
    // Read as signed, since a negative height would mean rows stored from the top down.
    EXPECT_EQ(static_cast<std::int32_t>(field32(frame + 8)), 3);
    EXPECT_EQ(field16(frame + 12), 1);
    EXPECT_EQ(field16(frame + 14), 24);
    EXPECT_EQ(field32(frame + 16), 0u);
    // The image size counts the padding but not the header: 1928 * 3 = 5784, against a frame size
    // of 5824.
    EXPECT_EQ(field32(frame + 20), 1928u * 3);
    for (int i = 0; i < 4; ++i)
        expectPattern(reader, i);
}

TEST(MediaReader, FetchesFramesInAnyOrder)
{
    TemporaryDirectory dir;
    const std::string clip = dir.file("clip.avi");
    writeClip(clip, 16, 8, 5);
    MediaReader reader(text(clip));
    // The order covers a repeated frame, steps back and jumps ahead. Each picture depends on its
    // index, so a neighbouring frame delivered by mistake would show.
    for (int index : {3, 3, 1, 4, 0, 2})
        expectPattern(reader, index);
}

TEST(MediaReader, DescribesTheStreamFormat)
{
    TemporaryDirectory dir;
    const std::string clip = dir.file("clip.avi");
    writeClip(clip, 10, 6, 1, "DIB ");
    MediaReader reader(text(clip));
    // This header describes the stream as stored, while the one in front of each frame describes
    // the delivered bitmap. They can differ in depth, as the converted sources below show.
    const unsigned char* format = reader.format();
    EXPECT_EQ(field32(format), 40u);
    EXPECT_EQ(field32(format + 4), 10u);
    EXPECT_EQ(field32(format + 8), 6u);
    EXPECT_EQ(field16(format + 14), 24);
    EXPECT_EQ(field32(format + 16), 0u);
    EXPECT_EQ(reader.bitCount(), 24);
}

// Sources of other depths and containers, made by ffmpeg from a lossless clip.
// Each is delivered as 24-bit with the stream's own depth in the format, and
// every frame equals ffmpeg's own decoding of the file (within `tolerance`
// for YUV sources, whose conversion to RGB may round differently).
struct ConvertedSource
{
    // Also the file name in the temporary directory, so its extension decides the container.
    const char* name;
    const char* options;
    // Expected in the format of the stream; the delivered frames have 24 bits regardless.
    int bitCount;
    bool lossless; // the frames are also the original pictures
    // Largest difference allowed in one colour channel.
    int tolerance;
};

class MediaReaderSource : public testing::TestWithParam<ConvertedSource>
{};

TEST_P(MediaReaderSource, DeliversEveryFrameAt24Bits)
{
    const ConvertedSource& source = GetParam();
    TemporaryDirectory dir;
    const std::string clip = dir.file("clip.avi");
    const int width = 32, height = 16, frames = 3;
    writeClip(clip, width, height, frames);
    const std::string converted = dir.file(source.name);
    const std::string reference = dir.file("reference.bgr");
    // The first run makes the file under test from the clip, the second has ffmpeg decode that
    // file into raw pixels to compare with.
    if (!convertWithFFmpeg(dir, clip, converted, source.options)
        || !convertWithFFmpeg(dir, converted, reference, "-f rawvideo -pix_fmt bgr24"))
        GTEST_SKIP() << "ffmpeg is not installed";
    std::ifstream in(reference, std::ios::binary);
    const std::vector<unsigned char> expected((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Must stop the test when it fails, because the loop below indexes into this data unchecked.
    // Three frames of 32 x 16 pixels are 4608 bytes.
    ASSERT_EQ(expected.size(), static_cast<size_t>(width) * height * 3 * frames);

    MediaReader reader(text(converted));
    EXPECT_EQ(reader.width(), width);
    EXPECT_EQ(reader.height(), height);
    EXPECT_EQ(reader.frameCount(), frames);
    EXPECT_EQ(reader.bitCount(), source.bitCount);
    EXPECT_EQ(field16(reader.format() + 14), source.bitCount);
    for (int f = 0; f < frames; ++f) {
        const unsigned char* frame = reader.frame(f);
        EXPECT_EQ(field16(frame + 14), 24);
        int worst = 0;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                const Bgr got = pixelOfBottomUp(frame + MediaReader::headerSize, reader.stride(), height, x, y);
                // The raw reference has no headers and no row padding, and its rows run from the
                // top down. Frame 1, y 2, x 3 is at ((16 + 2) * 32 + 3) * 3 = 1737.
                const unsigned char* want = &expected[((f * height + y) * width + x) * 3];
                worst =
                    std::max({worst, std::abs(got.b - want[0]), std::abs(got.g - want[1]), std::abs(got.r - want[2])});
            }
        EXPECT_LE(worst, source.tolerance) << "frame " << f;
        // Sources that reduce the colours, such as rgb555 and pal8, can match just ffmpeg's
        // decoding and not the original pictures.
        if (source.lossless)
            expectPattern(reader, f);
    }
}

INSTANTIATE_TEST_SUITE_P(Sources, MediaReaderSource,
                         testing::Values(ConvertedSource{"bgra.avi", "-c:v rawvideo -pix_fmt bgra", 32, true, 0},
                                         ConvertedSource{"rgb555.avi", "-c:v rawvideo -pix_fmt rgb555le", 16, false, 0},
                                         ConvertedSource{"pal8.avi", "-c:v rawvideo -pix_fmt pal8", 8, false, 0},
                                         ConvertedSource{"clip.mkv", "-c:v ffv1", 24, true, 0},
                                         ConvertedSource{"clip.mp4", "-c:v libx264 -pix_fmt yuv444p", 24, false, 3}),
                         [](const testing::TestParamInfo<ConvertedSource>& info) {
                             // Test names may not contain a dot, so "clip.mkv" becomes "clip_mkv".
                             // The extension stays in the name because it tells this one from
                             // "clip.mp4"; names within a suite must be unique.
                             std::string name = info.param.name;
                             for (char& c : name)
                                 if (c == '.')
                                     c = '_';
                             return name;
                         });

TEST(MediaReader, StreamWithoutFramesHasCountZero)
{
    TemporaryDirectory dir;
    const std::string clip = dir.file("empty.avi");
    writeClip(clip, 8, 8, 0);
    MediaReader reader(text(clip));
    // Opening such a file succeeds; asking for a frame is what fails.
    EXPECT_EQ(reader.frameCount(), 0);
    try {
        reader.frame(0);
        FAIL() << "frame 0 of an empty stream";
    } catch (const Exception& e) {
        EXPECT_EQ(messageOf(e), "Frame 0 is out of range (the stream has 0 frames)");
    }
}

// Failures while opening, each one clear message.
TEST(MediaReader, FailsToOpenWithTheMediaLayersText)
{
    TemporaryDirectory dir;
    const std::string garbage = dir.file("garbage.avi");
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before a reader opens it.
    std::ofstream(garbage) << "this is not a video file at all, just some text";
    const std::string audio = dir.file("audio.wav");
    // Without ffmpeg just the audio case is dropped, and the other cases still run.
    const bool haveAudio = runFFmpeg(dir, "-f lavfi -i anullsrc=d=0.1 " + quoted(audio));

    struct Case
    {
        std::string path;
        std::string message;
    };
    std::vector<Case> cases = {
        {dir.file("missing.avi"), "Opening file " + dir.file("missing.avi") + " : No such file or directory"},
        {garbage, "Opening file " + garbage + " : Invalid data found when processing input"},
        {dir.file(""), "Opening file " + dir.file("") + " : Is a directory"},
    };
    if (haveAudio)
        cases.push_back({audio, "No video stream in file " + audio});
    for (const Case& c : cases) {
        try {
            MediaReader reader(text(c.path));
            // Unlike FAIL, this doesn't leave the function, so the remaining cases are still
            // tried.
            ADD_FAILURE() << c.path << " opened";
        } catch (const Exception& e) {
            EXPECT_EQ(messageOf(e), c.message) << c.path;
        }
    }
}

// A file cut short: the container still announces every frame, the frames
// that are gone fail with one message naming the first missing frame.
TEST(MediaReader, TruncatedFileFailsAtTheFirstMissingFrame)
{
    TemporaryDirectory dir;
    const std::string clip = dir.file("clip.avi");
    // Stored uncompressed, the frames take equal space, so half of the file keeps some whole
    // frames at the start and loses those at the end.
    writeClip(clip, 64, 48, 6, "DIB ");
    const auto size = std::filesystem::file_size(clip);
    std::filesystem::resize_file(clip, size / 2);

    MediaReader reader(text(clip));
    EXPECT_EQ(reader.frameCount(), 6);
    // Declared outside the try block because the handler needs it. A throw skips the increment, so
    // it then holds the index of the frame that failed.
    int delivered = 0;
    try {
        for (; delivered < reader.frameCount(); ++delivered)
            expectPattern(reader, delivered);
        FAIL() << "every frame of a truncated file delivered";
    } catch (const Exception& e) {
        // The message names the frame and the file.
        EXPECT_EQ(
            messageOf(e).rfind("Cannot decode frame " + std::to_string(delivered) + " of file " + clip + " : ", 0), 0u)
            << messageOf(e);
    }
    EXPECT_GE(delivered, 1);
    EXPECT_LT(delivered, 6);
}

// Damage inside a file (its headers or its compressed frames): opening or a
// frame may fail, always with an Exception; every frame delivered is whole.
TEST(MediaReader, CorruptFileFailsCleanly)
{
    TemporaryDirectory dir;
    const std::string original = dir.file("clip.avi");
    writeClip(original, 48, 32, 4);
    std::ifstream in(original, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Spreads at most 23 damaged places over the file; the + 1 keeps the step above zero. A file
    // of 2300 bytes gives a step of 101 and places from 0 to 2222.
    for (size_t at = 0; at < bytes.size(); at += bytes.size() / 23 + 1) {
        std::vector<char> damaged = bytes;
        // Damages up to 64 bytes of a fresh copy, fewer at the end of the file. The formula
        // changes every byte it touches: b * 37 + 101 differs from b by 36 * b + 101, which is odd
        // and so never a multiple of 256.
        for (size_t i = at; i < std::min(damaged.size(), at + 64); ++i)
            damaged[i] = static_cast<char>(damaged[i] * 37 + 101);
        const std::string file = dir.file("damaged.avi");
        std::ofstream(file, std::ios::binary).write(damaged.data(), damaged.size());
        try {
            MediaReader reader(text(file));
            for (int f = 0; f < reader.frameCount(); ++f)
                ASSERT_EQ(field16(reader.frame(f) + 14), 24);
        } catch (const Exception& e) {
            // An exception of another type isn't caught here and fails the test.
            EXPECT_FALSE(messageOf(e).empty()) << "damage at " << at;
        }
    }
}

// A file name is never an FFmpeg protocol or a network address.
TEST(MediaReader, NameWithAColonIsALocalFile)
{
    TemporaryDirectory dir;
    const std::string clip = dir.file("http:clip.avi");
    writeClip(clip, 8, 4, 2);
    // Shows that the writer, too, took the name as a plain file, before the reader is tried on it.
    EXPECT_TRUE(std::filesystem::exists(clip));
    MediaReader reader(text(clip));
    EXPECT_EQ(reader.frameCount(), 2);
    expectPattern(reader, 1);
}

namespace {

// The rows and columns of a delivered frame that hold the picture: those
// whose pixel is not black.
struct Covered
{
    // The bounds are inclusive, and -1 means that no picture pixel has been found.
    int top = -1, bottom = -1, left = -1, right = -1;
};

Covered coveredArea(MediaReader& reader)
{
    // Takes the next frame of the reader, so a second call on the same reader would measure
    // another frame.
    const unsigned char* rows = reader.next() + MediaReader::headerSize;
    Covered c;
    for (int y = 0; y < reader.height(); ++y)
        for (int x = 0; x < reader.width(); ++x) {
            const Bgr p = pixelOfBottomUp(rows, reader.stride(), reader.height(), x, y);
            // The small threshold lets nearly black pixels count as black.
            if (p.b + p.g + p.r < 30)
                continue;
            c.top = c.top < 0 ? y : c.top;
            // Rows are visited from the top down, so the last one seen is the bottom. Columns
            // start over in each row and need min and max.
            c.bottom = y;
            c.left = c.left < 0 ? x : std::min(c.left, x);
            c.right = std::max(c.right, x);
        }
    return c;
}

} // namespace

// The area is 768 samples across a 4:3 picture of 486 lines, so one
// sample is 0.84375 lines wide: a 16:9 picture fits 768 x 365, a 9:16 one
// 324 x 486, and filled the 16:9 one is 1024 x 486 with 128 columns cut
// each side.
TEST(MediaReader, PlacesThePictureInTheActiveAreaWithItsAspectKept)
{
    const TemporaryDirectory dir;
    struct Case
    {
        const char* size;
        MediaReader::Placement placement;
        Covered covered;
    };
    using P = MediaReader::Placement;
    // With 365 of 486 lines covered, 121 are left over: 60 above, then the picture from 60 to 60 +
    // 365 - 1 = 424. For 324 of 768 columns, 222 are left on each side, so it spans 222 to 545.
    const Case cases[] = {
        {"640x360", P::fit, {60, 424, 0, 767}},
        {"360x640", P::fit, {0, 485, 222, 545}},
        {"640x480", P::fit, {0, 485, 0, 767}},
        {"640x360", P::fill, {0, 485, 0, 767}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const std::string path = dir.file(std::string("white") + c.size + ".avi");
        // The source is white, so whatever isn't black is picture. At lavfi's default of 25 frames
        // a second, 0.04 seconds is one frame.
        if (!runFFmpeg(dir,
                       std::string("-f lavfi -i color=white:size=") + c.size
                           + ":duration=0.04 -c:v rawvideo -pix_fmt bgr24 " + quoted(path)))
            GTEST_SKIP() << "no ffmpeg";
        MediaReader::Options options;
        options.placement = c.placement;
        MediaReader reader(text(path), options);
        ASSERT_EQ(reader.width(), MediaReader::areaWidth);
        ASSERT_EQ(reader.height(), MediaReader::areaHeight);
        const Covered got = coveredArea(reader);
        EXPECT_EQ(got.top, c.covered.top);
        EXPECT_EQ(got.bottom, c.covered.bottom);
        EXPECT_EQ(got.left, c.covered.left);
        EXPECT_EQ(got.right, c.covered.right);
    }

    // Filled, the middle of the picture stays in the middle: red left of
    // the centre, blue right of it.
    const std::string halves = dir.file("halves.avi");
    // The loop above has already skipped the test if ffmpeg is missing, so a failure here is a
    // real one. The commas inside the expressions are escaped because a plain comma separates
    // filters.
    ASSERT_TRUE(runFFmpeg(dir,
                          "-f lavfi -i nullsrc=size=640x360:duration=0.04,format=rgb24,"
                          "geq=r='if(lt(X\\,320)\\,255\\,0)':g=0:b='if(lt(X\\,320)\\,0\\,255)' "
                          "-c:v rawvideo -pix_fmt bgr24 "
                              + quoted(halves)));
    MediaReader::Options fill;
    fill.placement = P::fill;
    MediaReader reader(text(halves), fill);
    const unsigned char* rows = reader.next() + MediaReader::headerSize;
    // The colours meet at column 384, the middle of 768. Testing 380 and 388 leaves room for the
    // columns that scaling blends, and 0 and 767 check the edges.
    for (int x : {0, 380})
        EXPECT_EQ(pixelOfBottomUp(rows, reader.stride(), reader.height(), x, 200), (Bgr{0, 0, 255})) << x;
    for (int x : {388, 767})
        EXPECT_EQ(pixelOfBottomUp(rows, reader.stride(), reader.height(), x, 200), (Bgr{255, 0, 0})) << x;
}

// Rows of alternate fields, white and black: scaled field by field each
// field keeps its rows; scaled as one picture they blur into grey.
TEST(MediaReader, ScalesEachFieldIntoTheRowsOfItsParity)
{
    const TemporaryDirectory dir;
    const std::string path = dir.file("fields.avi");
    // A 640x480 picture covers the whole area, so there are no black bars to confuse with the
    // black rows.
    if (!runFFmpeg(dir,
                   "-f lavfi -i nullsrc=size=640x480:duration=0.04,format=gray,"
                   "geq=lum='if(mod(Y\\,2)\\,0\\,255)' -c:v rawvideo -pix_fmt bgr24 "
                       + quoted(path)))
        GTEST_SKIP() << "no ffmpeg";
    for (bool separate : {true, false}) {
        SCOPED_TRACE(separate);
        MediaReader::Options options;
        options.placement = MediaReader::Placement::fit;
        options.separateFields = separate;
        MediaReader reader(text(path), options);
        const unsigned char* rows = reader.next() + MediaReader::headerSize;
        int worst = 0;
        for (int y = 0; y < reader.height(); ++y)
            for (int x = 0; x < reader.width(); x += 7) {
                const int want = y % 2 == 0 ? 255 : 0;
                worst =
                    std::max(worst, std::abs(pixelOfBottomUp(rows, reader.stride(), reader.height(), x, y).g - want));
            }
        // Within one field all rows are alike, so scaling it alone changes nothing beyond
        // rounding. The other branch is the control: stretching 480 lines to 486 as one picture
        // must mix the rows visibly, or the first check would prove little.
        if (separate)
            EXPECT_LE(worst, 1);
        else
            EXPECT_GT(worst, 64);
    }
}

TEST(MediaReader, TellsEachFramesTimeAndTheStreamsEnd)
{
    const TemporaryDirectory dir;
    const std::string path = dir.file("timed.mkv");
    // 0.2 seconds at 25 frames a second make the five frames expected below.
    if (!runFFmpeg(dir, "-f lavfi -i testsrc=size=64x48:rate=25:duration=0.2 -c:v ffv1 " + quoted(path)))
        GTEST_SKIP() << "no ffmpeg";
    MediaReader::Options options;
    options.countFrames = false;
    MediaReader reader(text(path), options);
    // With counting turned off the number of frames is reported as -1, so the end has to be found
    // through next().
    EXPECT_EQ(reader.frameCount(), -1);
    EXPECT_EQ(reader.frameRate(), 25.0);
    // Length of one unit of the stream's time base in seconds; start and duration are given in
    // these units. Frame 3 must begin at 0.12 seconds.
    const double tick = static_cast<double>(reader.timeBaseNumerator()) / reader.timeBaseDenominator();
    for (int n = 0; n < 5; ++n) {
        ASSERT_NE(reader.next(), nullptr) << n;
        EXPECT_NEAR(static_cast<double>(reader.timing().start) * tick, n * 0.04, 0.001) << n;
        EXPECT_NEAR(static_cast<double>(reader.timing().duration) * tick, 0.04, 0.001) << n;
    }
    // The end of the stream is a null result and not an exception, unlike frame() with an index
    // out of range.
    EXPECT_EQ(reader.next(), nullptr);
}
