// cvdecode and cvencode on tape captures and CVBS files: cvencode's CVBS
// output decodes exactly as its sample file does, and so do CVBS files
// written by hand in each word layout; a luma/chroma pair decodes without
// cross-colour; dropouts listed in a capture's metadata are concealed; and
// every kind of bad input fails in one line naming the file.
#include "composite/frame_buffer.h"
#include "foundation/platform/media_reader.h"
#include "media/media_writer.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/capture_files.h"
#include "tests/support/cvbs_files.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using namespace program_fixture;

namespace {

// Left: colour bars moving right by 12 pixels a frame; right: grey stripes
// of two white and two black pixels, the subcarrier's period, which a
// composite decoder cannot tell from chroma.
FrameBuffer barsAndStripes(int frame)
{
    FrameBuffer picture = frameBuffer(sample_files::pictureWidth, sample_files::pictureHeight);
    const auto& colours = sample_files::barColours();
    for (int y = 0; y < sample_files::pictureHeight; ++y)
        for (int x = 0; x < sample_files::pictureWidth; ++x) {
            unsigned char* p = picture.row(y) + 3 * x;
            if (x < 384) {
                // Eight bars of 48 pixels fill the 384 columns. Pixel 40 is in bar 0 at frame 0,
                // and at frame 1 in bar (40 + 12) / 48 = 1.
                const sample_files::Rgb& c = colours[static_cast<std::size_t>((x + 12 * frame) / 48 % 8)];
                for (int k = 0; k < 3; ++k)
                    p[k] = static_cast<unsigned char>(c[static_cast<std::size_t>(k)]);
            } else {
                // The pattern shifts by one pixel a frame: column 385 is white in frame 0 and
                // black in frame 1, since 385 % 4 is 1 and 386 % 4 is 2.
                p[0] = p[1] = p[2] = (x + frame) % 4 < 2 ? 235 : 16;
            }
        }
    return picture;
}

// Gives each test a temporary directory of its own, in which it writes its inputs, runs both
// programs and reads back what they wrote. File names in the tests are relative to that directory;
// file() gives the path for code in this process.
class TapeCapture : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return _directory.file(name); }
    // Runs in the temporary directory, so the arguments can use bare file names and the outputs
    // land beside the inputs.
    Outcome run(const char* program, const std::string& arguments)
    {
        return runIn(_directory.file(""), program, arguments);
    }

    void SetUp() override
    {
        // Has to exist before the first decode. It takes inputNTSC from the command line, so a
        // test need not write a configuration for each file.
        writeText(file("default.config"), sharedWisdomStatement() + "inputNTSC = arguments[1];\n");
    }

    // An uncompressed clip of the frames.
    void writeClip(const std::string& name, int frames)
    {
        MediaWriter writer;
        writer.open(String(file(name)), sample_files::pictureWidth, sample_files::pictureHeight, 30000, 1001,
                    String("DIB "));
        // Rows are padded to a multiple of four bytes: 10 pixels take 30 bytes and get a stride of
        // 32.
        const int stride = (3 * sample_files::pictureWidth + 3) & ~3;
        std::vector<unsigned char> bits(static_cast<std::size_t>(stride) * sample_files::pictureHeight);
        for (int f = 0; f < frames; ++f) {
            const FrameBuffer picture = barsAndStripes(f);
            // Turns the picture upside down and swaps red with blue, since the clip's rows run
            // bottom-up with blue first. Picture row 0 goes to the last row of the buffer, and
            // byte c = 0 of a pixel takes the picture's byte 2.
            for (int y = 0; y < sample_files::pictureHeight; ++y)
                for (int x = 0; x < sample_files::pictureWidth; ++x)
                    for (int c = 0; c < 3; ++c)
                        bits[static_cast<std::size_t>((sample_files::pictureHeight - 1 - y) * stride + 3 * x + c)] =
                            picture.row(y)[3 * x + 2 - c];
            writer.writeFrame(bits.data(), stride);
        }
        // Done before the test hands the clip to another process, which needs the finished file.
        writer.close();
    }

    // The largest difference of any byte of the first `frames` frames (all
    // when 0); -1 when the files differ in frame count (when all are
    // compared) or size.
    int largestDifference(const std::string& aviA, const std::string& aviB, int frames = 0, int from = 0)
    {
        MediaReader a{String(std::string_view(file(aviA)))};
        MediaReader b{String(std::string_view(file(aviB)))};
        // The result -1 can never equal the expected 0, so files that do not match in shape fail
        // the caller's check. Frame counts may differ when `frames` is given.
        if ((frames == 0 && a.frameCount() != b.frameCount()) || a.width() != b.width() || a.height() != b.height())
            return -1;
        // `frames` is an end, not a length counted from `from`: frames = 3 with from = 1 compares
        // frames 1 and 2. It is cut to the shorter file.
        const int count = frames == 0 ? a.frameCount() : std::min({frames, a.frameCount(), b.frameCount()});
        int largest = 0;
        const std::size_t bytes = static_cast<std::size_t>(a.stride()) * static_cast<std::size_t>(a.height());
        std::vector<unsigned char> frameA(bytes);
        for (int f = from; f < count; ++f) {
            // The picture bytes start after a header of headerSize bytes.
            const unsigned char* pa = a.frame(f) + MediaReader::headerSize;
            std::copy(pa, pa + bytes, frameA.begin());
            const unsigned char* pb = b.frame(f) + MediaReader::headerSize;
            for (std::size_t i = 0; i < bytes; ++i)
                largest = std::max(largest, std::abs(frameA[i] - pb[i]));
        }
        // Stays 0 when the range is empty, so callers need to know that the frames they ask for
        // exist.
        return largest;
    }

    // Over output columns x0..x1 and rows y0..y1 of a frame: the mean
    // spread of each pixel's red, green and blue (0 for grey), or, with
    // `ofMean`, the spread of their means, which the colour fringes of the
    // tube's sub-pixels leave grey and a false colour does not.
    double saturation(const std::string& avi, int frame, int x0, int x1, int y0, int y1, bool ofMean = false)
    {
        // The ranges are half open: column x1 and row y1 are not read.
        MediaReader reader{String(std::string_view(file(avi)))};
        const unsigned char* bits = reader.frame(frame) + MediaReader::headerSize;
        double spread = 0;
        std::array<double, 3> mean{};
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                // Rows are stored bottom-up, blue first.
                const unsigned char* p =
                    bits + static_cast<std::ptrdiff_t>(reader.height() - 1 - y) * reader.stride() + 3 * x;
                // A pixel of 200, 100, 50 adds 150, whichever colour is the strongest.
                spread += std::max({p[0], p[1], p[2]}) - std::min({p[0], p[1], p[2]});
                for (int c = 0; c < 3; ++c)
                    mean[static_cast<std::size_t>(c)] += p[c];
            }
        const double n = (x1 - x0) * (y1 - y0);
        if (!ofMean)
            return spread / n;
        // Averaging comes before the spread. Two neighbours of (200, 100, 100) and (0, 100, 100)
        // have equal means and give 0 here, while the per-pixel spread above gives 100.
        return (*std::max_element(mean.begin(), mean.end()) - *std::min_element(mean.begin(), mean.end())) / n;
    }

    std::vector<unsigned char> bytes(const std::string& name) { return test_support::readFile(file(name)); }

    TemporaryDirectory _directory;
};

// Reads the cvbs_file table as one string with the columns joined by bars, so a single comparison
// covers the whole record. A missing table or column makes the prepare fail and leaves the string
// empty, and a second row would be appended to the first; neither matches an expected row.
std::string metaRow(const std::string& path)
{
    sqlite3* db = nullptr;
    // Read-only without the create flag, so a missing file is not created as an empty database.
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* statement = nullptr;
    std::string row;
    if (sqlite3_prepare_v2(db,
                           "SELECT preset, sample_encoding_preset, signal_state_preset, signal_type, decoder, "
                           "number_of_sequential_frames, black_level, (SELECT user_version FROM pragma_user_version) "
                           "FROM cvbs_file",
                           -1, &statement, nullptr)
        == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            for (int c = 0; c < 8; ++c) {
                // The text belongs to SQLite and lasts until the next step at most, so it is
                // copied at once. A null pointer means an SQL NULL, which is spelt out to tell it
                // from empty text.
                const unsigned char* text = sqlite3_column_text(statement, c);
                row += std::string(text ? reinterpret_cast<const char*>(text) : "NULL") + (c < 7 ? "|" : "");
            }
    }
    // Statements must be finalized before the connection closes. After a failed prepare the
    // statement is null, which finalize accepts.
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return row;
}

} // namespace

TEST_F(TapeCapture, CvbsFilesDecodeExactlyAsTheSampleFileTheyCarry)
{
    writeClip("clip.avi", 4);
    // Without an output name the encoder writes clip.avi.ntsc, the sample file that the CVBS files
    // are compared with.
    ASSERT_EQ(run(CVENCODE_PATH, "clip.avi").status, 0);
    const Outcome encoded = run(CVENCODE_PATH, "clip.avi out.cvbs");
    ASSERT_EQ(encoded.status, 0) << encoded.out;
    // Four fields are two whole frames.
    EXPECT_EQ(std::filesystem::file_size(file("out.cvbs")), 2u * 955500);
    // In the order of the query: preset, encoding, signal state, signal type, decoder, frames,
    // black level and the schema version.
    EXPECT_EQ(metaRow(file("out.meta")), "NTSC|CVBS_U10_4FSC|STANDARD_TBC_LOCKED|composite|cvbs-encode|2|280|10");

    // The same samples written by hand in each layout.
    const std::vector<unsigned char> samples = bytes("clip.avi.ntsc");
    struct Layout
    {
        const char* encoding;
        // The same black in each layout's own units: 280, 17920 and 1280. It has to match the
        // words written below.
        long long black;
    };
    for (const Layout& l :
         {Layout{"CVBS_U10_4FSC", 280}, Layout{"CVBS_U16_4FSC", 280 * 64}, Layout{"CVBS_S16_4FSC", 40 * 32}}) {
        const std::string name = std::string("hand-") + l.encoding;
        cvbs_files::writeWords(file(name + ".cvbs"), cvbs_files::words(cvbs_files::values(samples), l.encoding));
        // The metadata has to name the layout the words were written in.
        cvbs_files::Meta meta;
        meta.encoding = l.encoding;
        meta.blackLevel = l.black;
        cvbs_files::writeMeta(file(name + ".meta"), meta);
    }

    // The reference decode, made once and compared with the decode of each CVBS file.
    ASSERT_EQ(run(CVDECODE_PATH, "clip.avi.ntsc").status, 0);
    for (const std::string name : {"out", "hand-CVBS_U10_4FSC", "hand-CVBS_U16_4FSC", "hand-CVBS_S16_4FSC"}) {
        SCOPED_TRACE(name);
        const Outcome decoded = run(CVDECODE_PATH, name + ".cvbs");
        ASSERT_EQ(decoded.status, 0) << decoded.out;
        // The 10-bit values are four times the codes: nothing is rounded.
        EXPECT_EQ(largestDifference(name + ".cvbs.avi", "clip.avi.ntsc.avi"), 0);
    }
}

TEST_F(TapeCapture, AnOddNumberOfFieldsEndsWithAWholeFrame)
{
    writeClip("odd.avi", 3);
    ASSERT_EQ(run(CVENCODE_PATH, "odd.avi").status, 0);
    ASSERT_EQ(run(CVENCODE_PATH, "odd.avi odd.cvbs").status, 0);
    // The third field's frame is completed with a fourth field of the last picture.
    EXPECT_EQ(std::filesystem::file_size(file("odd.cvbs")), 2u * 955500);
    EXPECT_EQ(metaRow(file("odd.meta")), "NTSC|CVBS_U10_4FSC|STANDARD_TBC_LOCKED|composite|cvbs-encode|2|280|10");
    ASSERT_EQ(run(CVDECODE_PATH, "odd.avi.ntsc").status, 0);
    ASSERT_EQ(run(CVDECODE_PATH, "odd.cvbs").status, 0);
    // The sample file holds three fields and the CVBS file four, so one more picture comes out.
    EXPECT_EQ(MediaReader(String(std::string_view(file("odd.cvbs.avi")))).frameCount(), 4);
    // The limit of 3 leaves out the added fourth picture and also switches off the comparison of
    // frame counts.
    EXPECT_EQ(largestDifference("odd.cvbs.avi", "odd.avi.ntsc.avi", 3), 0);
}

TEST_F(TapeCapture, APairDecodesWithoutTheCrossColourOfComposite)
{
    // Six pictures make three whole frames. The tape capture built below covers two frames' worth
    // of samples, starting slightly earlier.
    writeClip("clip.avi", 6);
    ASSERT_EQ(run(CVENCODE_PATH, "clip.avi out.cvbs").status, 0);
    // The .cvbsy name asks for a luma and chroma pair; the chroma goes to pair.cvbsc and the two
    // share pair.meta.
    const Outcome encoded = run(CVENCODE_PATH, "clip.avi output=pair.cvbsy");
    ASSERT_EQ(encoded.status, 0) << encoded.out;
    EXPECT_EQ(metaRow(file("pair.meta")), "NTSC|CVBS_U10_4FSC|STANDARD_TBC_LOCKED|yc|cvbs-encode|3|280|10");
    // The pair adds up to the composite signal: the luma has the syncs, the
    // chroma the burst about 512.
    const std::vector<unsigned char> composite = bytes("out.cvbs"), luma = bytes("pair.cvbsy"),
                                     chroma = bytes("pair.cvbsc");
    // Equal sizes make the loop below valid for the three buffers.
    ASSERT_EQ(luma.size(), composite.size());
    ASSERT_EQ(chroma.size(), composite.size());
    // Samples are 16-bit words, low byte first, hence the step of 2.
    for (std::size_t i = 0; i < composite.size(); i += 2) {
        const int c = composite[i] | composite[i + 1] << 8, y = luma[i] | luma[i + 1] << 8,
                  u = chroma[i] | chroma[i + 1] << 8;
        // Chroma is stored about 512, which the sum contains once too often: luma 500 and chroma
        // 540 give 528. The assertion ends the test at the first mismatch instead of reporting
        // every sample.
        ASSERT_EQ(y + u - 512, c) << i / 2;
    }

    // The same pair as a capture of the tape decoders: two whole frames from
    // the vertical interval before the first field, which starts a few
    // samples before the CVBS file (blanking there).
    capture_files::Metadata m;
    m.isFirstField = capture_files::alternating(4);
    std::vector<unsigned char> lumaCodes, chromaCodes;
    // Where the capture starts, counted in samples of the CVBS file. It is negative when the
    // capture's lead is the longer one.
    const auto first =
        static_cast<std::ptrdiff_t>(cvbs_files::leadIn) - static_cast<std::ptrdiff_t>(capture_files::intervalLead);
    // Exactly two frames of samples are produced, wherever the range begins.
    for (std::ptrdiff_t k = first; k < first + static_cast<std::ptrdiff_t>(2 * cvbs_files::frameSamples); ++k) {
        if (k < 0) {
            // Before the file's first sample there is nothing to copy, so the luma is blanking and
            // the chroma is 128, its level for no colour.
            lumaCodes.push_back(60);
            chromaCodes.push_back(128);
            continue;
        }
        const auto i = static_cast<std::size_t>(k);
        // Ten-bit values become 8-bit codes by dividing by four.
        lumaCodes.push_back(static_cast<unsigned char>((luma[2 * i] | luma[2 * i + 1] << 8) / 4));
        // The centre moves from 512 to 128 while the distance from it is divided by four: 600
        // becomes 128 + 88 / 4 = 150.
        chromaCodes.push_back(static_cast<unsigned char>(128 + ((chroma[2 * i] | chroma[2 * i + 1] << 8) - 512) / 4));
    }
    // The names matter: the chroma file carries the luma's stem with _chroma, and the metadata is
    // the luma's full name with .json.
    capture_files::writeSamples(file("tape.tbc"), capture_files::fieldsOf(lumaCodes, m));
    capture_files::writeSamples(file("tape_chroma.tbc"), capture_files::chromaFieldsOf(chromaCodes, m));
    capture_files::writeJson(file("tape.tbc.json"), m);

    for (const char* input : {"out.cvbs", "pair.cvbsy", "tape.tbc"})
        ASSERT_EQ(run(CVDECODE_PATH, input).status, 0) << input;
    // A chroma file of another name, named by the setting.
    std::filesystem::rename(file("tape_chroma.tbc"), file("other.tbc"));
    // The rename means the file is no longer under the stem's name, so this decode depends on the
    // setting.
    ASSERT_EQ(run(CVDECODE_PATH, "tape.tbc chroma=other.tbc output=named.avi").status, 0);
    // The run on the calling thread decodes the pair as the workers do.
    ASSERT_EQ(run(CVDECODE_PATH, "pair.cvbsy threads=1 output=one-thread.avi").status, 0);
    // Decodes the luma alone, which should leave no colour at all; checked against mono.avi below.
    ASSERT_EQ(run(CVDECODE_PATH, "pair.cvbsy chroma=none output=mono.avi").status, 0);
    // Frame 2, well after the sync has settled: the stripes (right) and the bars (left).
    const double stripesComposite = saturation("out.cvbs.avi", 2, 360, 600, 60, 420, true);
    // The two regions stop at column 290 and start at 360, which keeps the edge between bars and
    // stripes out of both measurements.
    const double stripesPair = saturation("pair.cvbsy.avi", 2, 360, 600, 60, 420, true);
    const double barsComposite = saturation("out.cvbs.avi", 2, 60, 290, 60, 420);
    const double barsPair = saturation("pair.cvbsy.avi", 2, 60, 290, 60, 420);
    RecordProperty("stripesComposite", std::to_string(stripesComposite));
    RecordProperty("stripesPair", std::to_string(stripesPair));
    // Shows that the stripes do provoke false colour in the composite decode. Without this, the
    // low value for the pair would prove nothing.
    EXPECT_GT(stripesComposite, 20);
    EXPECT_LT(stripesPair, 2);
    // The pair must keep real colour: a decoder that dropped the chroma would pass the stripes
    // check but fail here.
    EXPECT_NEAR(barsPair, barsComposite, 0.1 * barsComposite);
    EXPECT_LT(saturation("mono.avi", 2, 60, 290, 60, 420, true), 1);
    // The capture of the tape decoders decodes as the CVBS pair does.
    // (The first frame of the capture shows its lines above the picture,
    // which a sample file does not have.)
    EXPECT_EQ(largestDifference("tape.tbc.avi", "pair.cvbsy.avi", 3, 1), 0);
    EXPECT_EQ(largestDifference("named.avi", "tape.tbc.avi"), 0);
    // With no limit given, the frame counts must agree as well as the bytes.
    EXPECT_EQ(largestDifference("one-thread.avi", "pair.cvbsy.avi"), 0);
}

TEST_F(TapeCapture, BadInputFailsInOneLineNamingTheFileBeforeAnyOutput)
{
    using cvbs_files::Meta;
    // The helpers from here to tbcPair return functions of a case's stem, run later by the loop.
    // They capture by value because their parameters are gone by then. This one starts from a
    // default Meta and applies one change, so the rest of the metadata stays as it was.
    const auto meta = [this](std::function<void(Meta&)> change) {
        return [this, change](const std::string& stem) {
            Meta m;
            change(m);
            cvbs_files::writeMeta(file(stem + ".meta"), m);
        };
    };
    const auto text = [this](std::string name, std::string contents) {
        return [this, name, contents](const std::string& stem) { writeText(file(stem + name), contents); };
    };
    // Writes zeros: for these cases the length of the file matters, not its contents.
    const auto sized = [this](std::string name, std::size_t bytes) {
        return [this, name, bytes](const std::string& stem) {
            writeBytes(file(stem + name), std::vector<unsigned char>(bytes, 0));
        };
    };
    // Runs a first, then b.
    const auto both = [](std::function<void(const std::string&)> a, std::function<void(const std::string&)> b) {
        return [a, b](const std::string& stem) { a(stem), b(stem); };
    };
    // A .tbc pair of two fields, its chroma file of the given size, and
    // chroma metadata of `chromaFields` fields (none when 0).
    const auto tbcPair = [this](std::size_t chromaBytes, int chromaFields) {
        // Writes what lies beside the luma file; the luma file itself comes from the loop.
        return [this, chromaBytes, chromaFields](const std::string& stem) {
            capture_files::Metadata m;
            m.isFirstField = capture_files::alternating(2);
            capture_files::writeJson(file(stem + ".tbc.json"), m);
            writeBytes(file(stem + "_chroma.tbc"), std::vector<unsigned char>(chromaBytes, 0));
            if (chromaFields > 0) {
                // Reuses the luma's metadata with another number of fields, so the two
                // descriptions can disagree.
                m.isFirstField = capture_files::alternating(static_cast<std::size_t>(chromaFields));
                capture_files::writeJson(file(stem + "_chroma.tbc.json"), m);
            }
        };
    };
    constexpr std::size_t frame = 955500;
    // Fields times samples times two bytes, 957320 bytes. That is one line of 910 samples more
    // than a CVBS frame, so the two kinds of input need different lengths.
    constexpr std::size_t twoFields = 2 * capture_files::fieldSamples * 2;
    // One bad input. The name serves as the file stem and as the trace in a failure, so it has to
    // be unique: the cases share one directory.
    struct Case
    {
        const char* name;
        const char* extension; // of the input, a file of one frame (two fields for .tbc)
        std::function<void(const std::string&)> write; // whatever else is beside it
        // Searched for within the output, so an entry may stop where the rest of the line would
        // follow.
        std::string message; // a part of the one line
        // Appended directly to the input's name, so it needs its own leading space.
        std::string settings = "";
    };
    // The messages keep two kinds of refusal apart: a value the format defines but the decoder
    // does not take, such as PAL, and a value the format does not define, such as LOCKED. The
    // sizes in them follow from the files written: 955502 is one frame plus one sample.
    const Case cases[] = {
        {"pal", ".cvbs", meta([](Meta& m) { m.preset = "PAL"; }),
         "pal.meta: the preset is 'PAL'; only NTSC can be decoded."},
        {"secam", ".cvbs", meta([](Meta& m) { m.preset = "SECAM"; }),
         "secam.meta: the preset 'SECAM' is not one the CVBS format defines."},
        {"raw", ".cvbs", meta([](Meta& m) { m.encoding = "RAW_S16_28M"; }),
         "raw.meta: the sample encoding is 'RAW_S16_28M'; only CVBS_U10_4FSC, CVBS_U16_4FSC and CVBS_S16_4FSC "
         "can be decoded."},
        {"generator", ".cvbs", meta([](Meta& m) { m.encoding = "CVBS_TPG21_4FSC"; }),
         "the sample encoding is 'CVBS_TPG21_4FSC'; only"},
        {"eight-bit", ".cvbs", meta([](Meta& m) { m.encoding = "CVBS_U8_4FSC"; }),
         "eight-bit.meta: the sample encoding 'CVBS_U8_4FSC' is not one the CVBS format defines."},
        {"nonstandard", ".cvbs", meta([](Meta& m) { m.state = "NONSTANDARD_TBC_LOCKED"; }),
         "nonstandard.meta: the signal state is 'NONSTANDARD_TBC_LOCKED'; only time-base-corrected signals"},
        {"untimed", ".cvbs", meta([](Meta& m) { m.state = "STANDARD_RAW"; }), "the signal state is 'STANDARD_RAW'"},
        {"state", ".cvbs", meta([](Meta& m) { m.state = "LOCKED"; }),
         "state.meta: the signal state 'LOCKED' is not one the CVBS format defines."},
        {"decoder", ".cvbs", meta([](Meta& m) { m.decoder = "my-decode"; }),
         "decoder.meta: the decoder 'my-decode' is not one the CVBS format defines."},
        {"yc-as-composite", ".cvbs", meta([](Meta& m) { m.type = "yc"; }),
         "yc-as-composite.meta: the signal type is 'yc', but "},
        {"composite-as-pair", ".cvbsy", both(meta([](Meta&) {}), sized(".cvbsc", frame)),
         "composite-as-pair.meta: the signal type is 'composite', but "},
        {"svideo", ".cvbs", meta([](Meta& m) { m.type = "s-video"; }),
         "svideo.meta: the signal type 's-video' is not one the CVBS format defines."},
        {"frames", ".cvbs", meta([](Meta& m) { m.frames = 3; }),
         "frames.meta: the capture is said to have 3 frames, but "},
        {"black", ".cvbs", meta([](Meta& m) { m.blackLevel = 900; }),
         "black.meta: the black level 900 lies outside the range an NTSC signal's black can have."},
        {"version", ".cvbs", meta([](Meta& m) { m.userVersion = 9; }),
         "version.meta: a CVBS database of schema version 9; only version 10 can be read."},
        {"not-cvbs", ".cvbs",
         [this](const std::string& stem) {
             // A valid SQLite file with the tape decoders' tables, put under the .meta name. It
             // opens normally, so the refusal has to come from the missing table.
             capture_files::Metadata m;
             m.isFirstField = capture_files::alternating(2);
             capture_files::writeDatabase(file(stem + ".meta"), m);
         },
         "not-cvbs.meta: not a CVBS database: it has no cvbs_file table."},
        {"not-sqlite", ".cvbs", text(".meta", "preset = NTSC\n"),
         "not-sqlite.meta: not a readable capture database: file is not a database."},
        {"size", ".cvbs",
         both(meta([](Meta&) {}),
              [this](const std::string& stem) { std::filesystem::resize_file(file(stem + ".cvbs"), frame + 2); }),
         "size.cvbs: holds 955502 bytes, not a whole number of frames of 525 lines of 910 16-bit samples"},
        {"no-chroma", ".cvbsy", meta([](Meta& m) { m.type = "yc"; }),
         "no-chroma.cvbsy: is the luma of a pair, but its chroma file "},
        {"short-chroma", ".cvbsy", both(meta([](Meta& m) { m.type = "yc"; }), sized(".cvbsc", frame - 2)),
         "short-chroma.cvbsc: holds 955498 bytes, but the luma file "},
        {"tbc-chroma-length", ".tbc", tbcPair(twoFields + 2, 0),
         "tbc-chroma-length_chroma.tbc: holds 957322 bytes, but the luma file "},
        {"tbc-chroma-fields", ".tbc", tbcPair(twoFields, 4),
         "tbc-chroma-fields_chroma.tbc.json: describes 4 fields, but the luma file's metadata "},
        {"dropout-mode", ".tbc", tbcPair(twoFields, 0), "dropouts must be 0 (as captured), 1 (from the line above)",
         " dropouts=3"},
        {"no-meta-size", ".cvbs",
         [this](const std::string& stem) { std::filesystem::resize_file(file(stem + ".cvbs"), 7); },
         "no-meta-size.cvbs: holds 7 bytes, not a whole number of frames"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string input = std::string(c.name) + c.extension;
        // The input is written before the case's own function runs, because some cases then resize
        // it.
        writeBytes(file(input), std::vector<unsigned char>(std::string(c.extension) == ".tbc" ? twoFields : frame, 0));
        c.write(c.name);
        const Outcome outcome = run(CVDECODE_PATH, input + c.settings);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
        // The first newline must be the last character, which means exactly one line. Empty output
        // would pass this check by itself, as both sides would be npos, so the message check
        // before it is needed too.
        EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << outcome.out;
        // A refused input must not leave a started output file behind.
        EXPECT_FALSE(std::filesystem::exists(file(input + ".avi")));
    }
}

TEST_F(TapeCapture, DropoutsAreConcealedFromBothMetadataForms)
{
    // A still picture whose colour changes from line to line and whose luma
    // changes across: what a concealment takes from elsewhere shows.
    FrameBuffer picture = frameBuffer(sample_files::pictureWidth, sample_files::pictureHeight);
    for (int y = 0; y < sample_files::pictureHeight; ++y)
        for (int x = 0; x < sample_files::pictureWidth; ++x) {
            // Red rises and blue falls across the picture while green rises down it: the pixel at
            // column 300, row 100 is 100, 50, 155.
            unsigned char* p = picture.row(y) + 3 * x;
            p[0] = static_cast<unsigned char>(x / 3);
            p[1] = static_cast<unsigned char>(y / 2);
            p[2] = static_cast<unsigned char>(255 - x / 3);
        }
    // The same picture in eight fields, so differences from the intact decode come from the damage
    // alone.
    const std::vector<unsigned char> samples = sample_files::encode(picture, 8);
    capture_files::Metadata intact;
    intact.isFirstField = capture_files::alternating(8);
    capture_files::writeSamples(file("intact.tbc"), capture_files::fieldsOf(samples, intact));
    capture_files::writeJson(file("intact.tbc.json"), intact);
    // The decode of the undamaged capture is the reference for the modes below.
    ASSERT_EQ(run(CVDECODE_PATH, "intact.tbc").status, 0);

    // Stretches of picture in the later fields, replaced by noise.
    capture_files::Metadata damaged = intact;
    std::vector<capture_files::Field> fields = capture_files::fieldsOf(samples, damaged);
    for (int field = 4; field < 8; ++field)
        for (const auto& [line, startx, endx] : {std::tuple{60, 200, 420}, {61, 300, 330}, {150, 50, 700}}) {
            // The entry describes exactly the samples overwritten below, with endx as the first
            // one left alone.
            damaged.dropouts.push_back({field, line, startx, endx});
            for (int x = startx; x < endx; ++x)
                fields[static_cast<std::size_t>(field)][static_cast<std::size_t>((line - 1) * 910 + x)] =
                    static_cast<std::uint16_t>(x * 40503 + line);
        }
    capture_files::writeSamples(file("damaged.tbc"), fields);

    // The samples are written once and decoded under each form of metadata, so the same limits
    // apply to both.
    for (const bool database : {false, true}) {
        SCOPED_TRACE(database ? "database" : "JSON");
        // Both are removed so that just one description lies beside the capture in each pass.
        // Removing a file that does not exist is not an error.
        std::filesystem::remove(file("damaged.tbc.db"));
        std::filesystem::remove(file("damaged.tbc.json"));
        if (database)
            capture_files::writeDatabase(file("damaged.tbc.db"), damaged);
        else
            capture_files::writeJson(file("damaged.tbc.json"), damaged);
        // Mode 0 leaves the dropouts as captured and gives the measure of the damage. The second
        // pass writes to the same output names again.
        for (const int mode : {0, 1, 2})
            ASSERT_EQ(
                run(CVDECODE_PATH,
                    "damaged.tbc dropouts=" + std::to_string(mode) + " output=mode" + std::to_string(mode) + ".avi")
                    .status,
                0);

        // The rows that show the damage, and the PSNR of each mode's there.
        MediaReader reference{String(std::string_view(file("intact.tbc.avi")))};
        // Held by pointer because a reader is constructed from its path, which the loop builds.
        std::array<std::unique_ptr<MediaReader>, 3> modes;
        for (int mode = 0; mode < 3; ++mode)
            modes[static_cast<std::size_t>(mode)] =
                std::make_unique<MediaReader>(String(std::string_view(file("mode" + std::to_string(mode) + ".avi"))));
        // The frame loop uses the reference's count for the other readers too.
        ASSERT_EQ(modes[0]->frameCount(), reference.frameCount());
        const std::size_t rowBytes = static_cast<std::size_t>(reference.stride());
        std::array<double, 3> squares{};
        double count = 0;
        for (int f = 0; f < reference.frameCount(); ++f) {
            std::vector<unsigned char> wanted(rowBytes * static_cast<std::size_t>(reference.height()));
            const unsigned char* r = reference.frame(f) + MediaReader::headerSize;
            std::copy(r, r + wanted.size(), wanted.begin());
            std::array<std::vector<unsigned char>, 3> got;
            for (std::size_t m = 0; m < 3; ++m) {
                const unsigned char* g = modes[m]->frame(f) + MediaReader::headerSize;
                got[m].assign(g, g + wanted.size());
            }
            for (std::size_t row = 0; row < static_cast<std::size_t>(reference.height()); ++row) {
                const auto begin = static_cast<std::ptrdiff_t>(row * rowBytes);
                const auto end = begin + 3 * reference.width();
                // A row counts as damaged when mode 0 differs from the intact decode in any of its
                // pixel bytes; the padding is left out. The same rows are then measured for the
                // three modes, so untouched rows do not raise the figures.
                const bool shown = !std::equal(wanted.begin() + begin, wanted.begin() + end, got[0].begin() + begin);
                if (!shown)
                    continue;
                for (std::size_t m = 0; m < 3; ++m)
                    for (std::ptrdiff_t i = begin; i < end; ++i) {
                        const double d = got[m][static_cast<std::size_t>(i)] - wanted[static_cast<std::size_t>(i)];
                        squares[m] += d * d;
                    }
                // Counts bytes once per row, not once per mode, since each mode's sum of squares
                // is divided by the same number.
                count += static_cast<double>(end - begin);
            }
        }
        // Without a damaged row there would be no errors to measure, and the figures below would
        // mean nothing.
        ASSERT_GT(count, 0);
        std::array<double, 3> psnr{};
        for (std::size_t m = 0; m < 3; ++m) {
            // Peak signal to noise ratio in decibels, from the mean squared error over the counted
            // bytes: an error of 6.5 gives 10 x log10(65025 / 6.5), about 40. A perfect match is
            // set to 99 to avoid dividing by zero.
            psnr[m] = squares[m] == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * count / squares[m]);
            RecordProperty((database ? "database-mode" : "json-mode") + std::to_string(m), std::to_string(psnr[m]));
        }
        // The damage must be plain to see without concealment, or the limits for modes 1 and 2
        // would be met without any work.
        EXPECT_LT(psnr[0], 25);
        EXPECT_GT(psnr[1], 40);
        EXPECT_GT(psnr[2], 40);
    }
}
