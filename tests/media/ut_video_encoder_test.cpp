#include "media/ut_video_encoder.h"

#include "foundation/exception.h"
#include "foundation/platform/media_reader.h"
#include "media/compressor_table.h"
#include "media/ffmpeg_back_end.h"
#include "media/media_writer.h"
#include "media/ut_video_back_end.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <memory>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

using namespace media_fixtures;

namespace {

String text(const std::string& s) { return String(std::string_view(s)); }

// A bottom-up 24-bit bitmap with rows padded beyond the pixels, so that a
// writer reading the padding or the wrong rows shows.
struct Bitmap
{
    int width;
    int height;
    int stride;
    std::vector<unsigned char> bits;

    Bitmap(int w, int h) : width(w), height(h), stride(3 * w + 5), bits(static_cast<size_t>(stride) * h, 0xEE) {}
    unsigned char* pixel(int x, int y) // y = 0 the top row
    {
        return &bits[static_cast<size_t>(height - 1 - y) * stride + 3 * x];
    }
};

std::uint32_t nextRandom(std::uint32_t& state) { return state = state * 1664525u + 1013904223u; }

// Noise needs 8 bits a symbol, a gradient with a little noise 3 to 5 (more
// on its second frame), a plain gradient about 1: the code writer takes
// between 5 and 16 codes at a time by that.
enum class Picture { noise, flatGrey, flatColour, gradient, noisyGradient };

Bitmap makePicture(Picture kind, int width, int height, int frame)
{
    Bitmap b(width, height);
    std::uint32_t state = 99 + frame;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            unsigned char* p = b.pixel(x, y);
            switch (kind) {
            case Picture::noise:
                for (int c = 0; c < 3; ++c)
                    p[c] = static_cast<unsigned char>(nextRandom(state) >> 24);
                break;
            case Picture::flatGrey: // green 128, blue and red equal to it: every residual 0
                p[0] = p[1] = p[2] = 0x80;
                break;
            case Picture::flatColour:
                p[0] = 200, p[1] = 30, p[2] = 99;
                break;
            case Picture::gradient:
            case Picture::noisyGradient: {
                const int n = kind == Picture::noisyGradient ? (frame ? 12 : 3) : 0;
                p[0] = static_cast<unsigned char>(x + frame + nextRandom(state) % (n + 1));
                p[1] = static_cast<unsigned char>(y * 2 + x / 3 + nextRandom(state) % (n + 1));
                p[2] = static_cast<unsigned char>(255 - x - y + nextRandom(state) % (n + 1));
                break;
            }
            }
        }
    return b;
}

// Writes the bitmaps as one "ulrg" file and expects the media layer to read
// every one of them back unchanged.
void expectRoundTrip(const std::vector<Bitmap>& frames, const std::string& label)
{
    TemporaryDirectory dir;
    const std::string file = dir.file("clip.avi");
    const int width = frames[0].width, height = frames[0].height;
    {
        MediaWriter writer;
        writer.open(text(file), width, height, 60000, 1001, text("ulrg"));
        for (const Bitmap& b : frames)
            writer.writeFrame(b.bits.data(), b.stride);
        writer.close();
    }
    MediaReader reader(text(file));
    ASSERT_EQ(reader.width(), width) << label;
    ASSERT_EQ(reader.height(), height) << label;
    ASSERT_EQ(reader.frameCount(), static_cast<int>(frames.size())) << label;
    for (size_t f = 0; f < frames.size(); ++f) {
        const unsigned char* rows = reader.frame(static_cast<int>(f)) + MediaReader::headerSize;
        int wrongRows = 0;
        for (int y = 0; y < height; ++y)
            wrongRows += std::memcmp(rows + static_cast<size_t>(y) * reader.stride(),
                                     frames[f].bits.data() + static_cast<size_t>(y) * frames[f].stride,
                                     3 * static_cast<size_t>(width))
                != 0;
        EXPECT_EQ(wrongRows, 0) << label << " frame " << f;
    }
}

// Writes the bitmaps through the back end into an AVI file; returns the
// size of every frame.
std::vector<std::size_t> writeThrough(const std::string& file, const std::vector<Bitmap>& frames, bool ffmpegs)
{
    FFmpegMuxer muxer(file, "avi", 60000, 1001);
    BackEndSetup setup;
    setup.width = frames[0].width;
    setup.height = frames[0].height;
    setup.rateNumerator = 60000;
    setup.rateDenominator = 1001;
    setup.bitmapsBottomUp = muxer.keepsBitmapsBottomUp();
    std::unique_ptr<CompressorBackEnd> backEnd;
    if (ffmpegs)
        backEnd = std::make_unique<FFmpegBackEnd>(compressorTable::ffmpegUtVideo, setup);
    else
        backEnd = std::make_unique<UtVideoBackEnd>(setup);
    backEnd->addStreamTo(muxer);
    muxer.open();
    std::vector<std::size_t> sizes;
    const auto sink = [&](const EncodedPacket& packet) {
        sizes.push_back(packet.bytes.size());
        muxer.writePacket(packet);
    };
    for (size_t f = 0; f < frames.size(); ++f)
        backEnd->encode(frames[f].bits.data(), frames[f].stride, static_cast<std::int64_t>(f), sink);
    backEnd->finish(sink);
    muxer.finish();
    return sizes;
}

// Sum over the code lengths of 2^-length, scaled by 2^32: 2^32 for a
// complete prefix code.
std::uint64_t kraftSum(const std::array<std::uint8_t, 256>& lengths)
{
    std::uint64_t sum = 0;
    for (std::uint8_t l : lengths)
        if (l)
            sum += std::uint64_t{1} << (32 - l);
    return sum;
}

std::uint64_t codedBits(const std::array<std::uint64_t, 256>& counts, const std::array<std::uint8_t, 256>& lengths)
{
    std::uint64_t bits = 0;
    for (int s = 0; s < 256; ++s)
        bits += counts[s] * lengths[s];
    return bits;
}

} // namespace

// Pictures of every kind and awkward sizes: a single pixel, sizes that are
// not multiples of anything, one slice (below 120 rows), four uneven slices
// (481 rows), many slices and the cap of 256 slices; two frames each.
TEST(UtVideoEncoder, FramesReadBackBitExact)
{
    struct Case
    {
        const char* name;
        Picture picture;
        int width, height;
    };
    const Case cases[] = {
        {"noise 641x481", Picture::noise, 641, 481},
        {"noise 1x1", Picture::noise, 1, 1},
        {"noise 3x5", Picture::noise, 3, 5},
        {"flat grey 641x481", Picture::flatGrey, 641, 481},
        {"flat grey 1x1", Picture::flatGrey, 1, 1},
        {"flat colour 64x300", Picture::flatColour, 64, 300},
        {"gradient 641x481", Picture::gradient, 641, 481},
        {"gradient 200x119", Picture::gradient, 200, 119},
        {"noisy gradient 641x481", Picture::noisyGradient, 641, 481},
        {"gradient 5x2999", Picture::gradient, 5, 2999},
        {"noise 3x31000", Picture::noise, 3, 31000},
    };
    for (const Case& c : cases) {
        std::vector<Bitmap> frames;
        for (int f = 0; f < 2; ++f)
            frames.push_back(makePicture(c.picture, c.width, c.height, f));
        expectRoundTrip(frames, c.name);
    }
}

// A picture whose green differences are spread like the Fibonacci numbers
// gives codes of more than 20 bits, which must still decode (also where two
// of them do not fit one 32-bit word together).
TEST(UtVideoEncoder, LongCodesReadBackBitExact)
{
    const int width = 1024, height = 300; // 2 slices
    std::vector<unsigned char> residuals;
    std::uint64_t a = 1, b = 1;
    for (int symbol = 0; residuals.size() + a <= static_cast<size_t>(width) * height; ++symbol) {
        residuals.insert(residuals.end(), a, static_cast<unsigned char>(symbol * 7));
        b = a + b;
        a = b - a;
    }
    residuals.resize(static_cast<size_t>(width) * height, 0);
    std::uint32_t state = 5;
    for (size_t i = residuals.size() - 1; i > 0; --i)
        std::swap(residuals[i], residuals[nextRandom(state) % (i + 1)]);

    Bitmap picture(width, height);
    unsigned char value = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            if (y == 0 || y == height / 2) // a slice starts
                if (x == 0)
                    value = 0x80;
            value = static_cast<unsigned char>(value + residuals[static_cast<size_t>(y) * width + x]);
            unsigned char* p = picture.pixel(x, y);
            p[0] = p[1] = p[2] = value;
        }

    UtVideoEncoder encoder(width, height);
    encoder.encode(picture.bits.data(), picture.stride);
    const unsigned char* greenLengths = encoder.frame();
    int longest = 0;
    for (int s = 0; s < 256; ++s)
        if (greenLengths[s] != 255)
            longest = std::max(longest, static_cast<int>(greenLengths[s]));
    EXPECT_GE(longest, 22);

    std::vector<Bitmap> frames;
    frames.push_back(picture);
    expectRoundTrip(frames, "long codes");
}

// A plane of one symbol is the symbol's length 0, every other 255, the
// slice ends all 0 and no codes.
TEST(UtVideoEncoder, FlatGreyPlanesHoldNoCodes)
{
    const Bitmap grey = makePicture(Picture::flatGrey, 40, 250, 0);
    UtVideoEncoder encoder(40, 250);
    ASSERT_EQ(encoder.slices(), 2);
    const std::size_t size = encoder.encode(grey.bits.data(), grey.stride);
    ASSERT_EQ(size, 3 * (256 + 4 * 2) + 4u);
    const unsigned char* frame = encoder.frame();
    for (int plane = 0; plane < 3; ++plane) {
        const unsigned char* p = frame + plane * (256 + 8);
        EXPECT_EQ(p[0], 0) << plane;
        EXPECT_EQ(std::count(p + 1, p + 256, 255), 255) << plane;
        EXPECT_EQ(std::count(p + 256, p + 264, 0), 8) << plane;
    }
    EXPECT_EQ(std::vector<unsigned char>(frame + size - 4, frame + size),
              (std::vector<unsigned char>{0x00, 0x01, 0x00, 0x00})); // left prediction
}

// The stream header: version, 24-bit RGB, 4 bytes of frame information and
// the slice count (one per 120 rows, 1 to 256) with Huffman coding.
TEST(UtVideoEncoder, ExtradataTellsTheSliceCount)
{
    const std::pair<int, int> cases[] = {{1, 1}, {119, 1}, {240, 2}, {480, 4}, {481, 4}, {31000, 256}};
    for (const auto& [height, slices] : cases) {
        const UtVideoEncoder encoder(2, height);
        EXPECT_EQ(encoder.slices(), slices) << height;
        const auto data = encoder.extradata();
        const std::vector<unsigned char> expected = {
            0xF0, 0x00, 0x00, 0x01, 0x00, 0x00, 0x01, 0x18,
            0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, static_cast<unsigned char>(slices - 1)};
        EXPECT_EQ(std::vector<unsigned char>(data.begin(), data.end()), expected) << height;
    }
}

// Code lengths: complete codes within the limit, and the cheapest ones.
TEST(UtVideoEncoder, CodeLengthsAreOptimalWithinTheLimit)
{
    std::array<std::uint64_t, 256> counts{};
    // Nothing used, and a single symbol.
    EXPECT_EQ(kraftSum(UtVideoEncoder::codeLengths(counts)), 0u);
    counts[9] = 1000;
    EXPECT_EQ(UtVideoEncoder::codeLengths(counts)[9], 1);

    // 1, 2, 4, 8, 16 limited to 3 bits: the best is 3, 3, 3, 3, 1.
    counts = {};
    for (int s = 0; s < 5; ++s)
        counts[s] = std::uint64_t{1} << s;
    const auto limited = UtVideoEncoder::codeLengths(counts, 3);
    EXPECT_EQ(std::vector<int>(limited.begin(), limited.begin() + 5), (std::vector<int>{3, 3, 3, 3, 1}));

    // Fibonacci counts of 40 symbols want codes of 39 bits.
    counts = {};
    std::uint64_t a = 1, b = 1;
    for (int s = 0; s < 40; ++s) {
        counts[s * 3] = a;
        b = a + b;
        a = b - a;
    }
    const auto unlimited = UtVideoEncoder::codeLengths(counts, 64);
    EXPECT_EQ(*std::max_element(unlimited.begin(), unlimited.end()), 39);
    const auto capped = UtVideoEncoder::codeLengths(counts);
    EXPECT_EQ(*std::max_element(capped.begin(), capped.end()), 32);
    EXPECT_EQ(kraftSum(capped), std::uint64_t{1} << 32);
    EXPECT_LT(codedBits(counts, capped), codedBits(counts, unlimited) * 1001 / 1000);

    // Where the limit does not bind, every symbol used gets a code and the
    // code is a Huffman code (as cheap as the unlimited one).
    std::uint32_t state = 3;
    for (int s = 0; s < 256; ++s)
        counts[s] = nextRandom(state) % 5 == 0 ? 0 : nextRandom(state) % 100000;
    const auto lengths = UtVideoEncoder::codeLengths(counts);
    EXPECT_EQ(kraftSum(lengths), std::uint64_t{1} << 32);
    for (int s = 0; s < 256; ++s)
        EXPECT_EQ(lengths[s] != 0, counts[s] != 0) << s;
    EXPECT_EQ(codedBits(counts, lengths), codedBits(counts, UtVideoEncoder::codeLengths(counts, 64)));
}

// FFmpeg's tools see a Ut Video stream, fourcc ULRG, at 60000/1001, and its
// decoder has nothing to warn about.
TEST(UtVideoEncoder, FFmpegSeesAUtVideoStream)
{
    if (!haveProgram("ffprobe") || !haveProgram("ffmpeg"))
        GTEST_SKIP() << "ffmpeg is not installed";
    TemporaryDirectory dir;
    const std::string file = dir.file("clip.avi");
    {
        MediaWriter writer;
        writer.open(text(file), 641, 481, 60000, 1001, text("ulrg"));
        for (int f = 0; f < 3; ++f) {
            const Bitmap b = makePicture(f == 1 ? Picture::noise : Picture::gradient, 641, 481, f);
            writer.writeFrame(b.bits.data(), b.stride);
        }
    }
    const CommandResult probe =
        runCommand("ffprobe -v error -select_streams v:0 -show_entries "
                   "stream=codec_name,codec_tag_string,r_frame_rate,pix_fmt,nb_frames -of default=nw=1 "
                       + quoted(file),
                   dir.file("probe.out"));
    ASSERT_EQ(probe.status, 0);
    for (const char* line :
         {"codec_name=utvideo", "codec_tag_string=ULRG", "r_frame_rate=60000/1001", "pix_fmt=gbrp", "nb_frames=3"})
        EXPECT_NE(probe.output.find(line), std::string::npos) << line << " in\n" << probe.output;
    const CommandResult decode =
        runCommand("{ ffmpeg -nostdin -v warning -i " + quoted(file) + " -f null - 2>&1; }", dir.file("decode.out"));
    EXPECT_EQ(decode.status, 0);
    EXPECT_EQ(decode.output, "");
}

// FFmpeg's own encoder of the format is the reference: the same pictures
// decode to the same pixels from both files, and every frame of ours is
// within 0.1 % of the size of FFmpeg's. (White noise is left out: FFmpeg's
// decoder refuses what its encoder makes of it, "Incorrect slice size".)
TEST(UtVideoEncoder, MatchesFFmpegsEncoder)
{
    if (!FFmpegEncoder::exists(compressorTable::ffmpegUtVideo.encoder))
        GTEST_SKIP() << "FFmpeg has no Ut Video encoder";
    TemporaryDirectory dir;
    const int width = 641, height = 481;
    std::vector<Bitmap> frames;
    for (Picture p : {Picture::noisyGradient, Picture::noisyGradient, Picture::gradient, Picture::flatColour})
        frames.push_back(makePicture(p, width, height, static_cast<int>(frames.size())));
    const std::vector<std::size_t> ours = writeThrough(dir.file("ours.avi"), frames, false);
    const std::vector<std::size_t> theirs = writeThrough(dir.file("theirs.avi"), frames, true);
    ASSERT_EQ(ours.size(), frames.size());
    ASSERT_EQ(theirs.size(), frames.size());

    MediaReader ourFile(text(dir.file("ours.avi")));
    MediaReader theirFile(text(dir.file("theirs.avi")));
    ASSERT_EQ(ourFile.frameCount(), static_cast<int>(frames.size()));
    ASSERT_EQ(theirFile.frameCount(), static_cast<int>(frames.size()));
    for (int f = 0; f < ourFile.frameCount(); ++f) {
        const unsigned char* ourFrame = ourFile.frame(f);
        const std::vector<unsigned char> decoded(ourFrame, ourFrame + ourFile.frameSize());
        EXPECT_EQ(std::memcmp(decoded.data(), theirFile.frame(f), decoded.size()), 0) << "frame " << f;
        EXPECT_NEAR(static_cast<double>(ours[f]), static_cast<double>(theirs[f]), 0.001 * theirs[f]) << "frame " << f;
    }
}
