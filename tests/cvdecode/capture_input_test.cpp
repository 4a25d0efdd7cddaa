// cvdecode on captures of the LaserDisc and tape decoders (NAME.tbc with its
// metadata): the frames of the sample file the capture was made from, and a
// one-line failure for every kind of metadata it cannot use.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/capture_files.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

using namespace program_fixture;

namespace {

class CaptureInput : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return _directory.file(name); }
    Outcome decode(const std::string& arguments) { return runIn(_directory.file(""), CVDECODE_PATH, arguments); }

    // The largest difference of any byte of any frame, leaving out the
    // `top` rows of the first frame and the `bottom` rows of the last; -1
    // when the files differ in frame count or size.
    static int largestDifference(const std::string& aviA, const std::string& aviB, int top = 0, int bottom = 0)
    {
        MediaReader a{String(std::string_view(aviA))};
        MediaReader b{String(std::string_view(aviB))};
        if (a.frameCount() != b.frameCount() || a.width() != b.width() || a.height() != b.height())
            return -1;
        int largest = 0;
        const std::size_t bytes = static_cast<std::size_t>(a.stride()) * static_cast<std::size_t>(a.height());
        std::vector<unsigned char> frameA(bytes);
        for (int f = 0; f < a.frameCount(); ++f) {
            const unsigned char* pa = a.frame(f) + MediaReader::headerSize;
            std::copy(pa, pa + bytes, frameA.begin());
            const unsigned char* pb = b.frame(f) + MediaReader::headerSize;
            // Bitmap rows run from the bottom.
            const int first = f == a.frameCount() - 1 ? bottom : 0;
            const int end = a.height() - (f == 0 ? top : 0);
            for (std::size_t i = static_cast<std::size_t>(first) * a.stride();
                 i < static_cast<std::size_t>(end) * a.stride(); ++i)
                largest = std::max(largest, std::abs(frameA[i] - pb[i]));
        }
        return largest;
    }

    TemporaryDirectory _directory;
};

FrameBuffer gradient()
{
    // Luma ramps across, a colour ramp down: every level and hue differs.
    FrameBuffer frame = frameBuffer(sample_files::pictureWidth, sample_files::pictureHeight);
    for (int y = 0; y < sample_files::pictureHeight; ++y)
        for (int x = 0; x < sample_files::pictureWidth; ++x) {
            unsigned char* p = frame.row(y) + 3 * x;
            p[0] = static_cast<unsigned char>(x / 3);
            p[1] = static_cast<unsigned char>(y / 2);
            p[2] = static_cast<unsigned char>(255 - x / 3);
        }
    return frame;
}

TEST_F(CaptureInput, DecodesTheFramesOfTheSampleFileTheCaptureWasMadeFrom)
{
    writeText(file("default.config"), sharedWisdomStatement() + "inputNTSC = arguments[1];\n");
    struct Case
    {
        std::string clip;
        FrameBuffer picture;
        bool database;
        std::string argument; // how cvdecode is told of the capture
    };
    const Case cases[] = {
        {"bars", sample_files::colourBars(), false, "bars.TBC"},
        {"gradient", gradient(), true, "gradient.config"},
        // A capture after a configuration is the input.
        {"after", sample_files::colourBars(), true, "plain.config after.tbc"},
    };
    writeText(file("gradient.config"), sharedWisdomStatement() + "inputNTSC = \"gradient.tbc\";\n");
    writeText(file("plain.config"), sharedWisdomStatement());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip);
        // The capture starts with the vertical interval before the sample
        // file's first field, and ends with the one before its last.
        const std::vector<unsigned char> encoded = sample_files::encode(c.picture, 6);
        const std::vector<unsigned char> samples = capture_files::captured(encoded, 2, 2);
        writeBytes(file(c.clip + ".ntsc"), std::vector<unsigned char>(encoded.begin() + 2 * 238875, encoded.end()));
        capture_files::Metadata m;
        m.isFirstField = capture_files::alternating(4);
        const std::string capture = file(c.argument == c.clip + ".TBC" ? c.argument : c.clip + ".tbc");
        capture_files::writeSamples(capture, capture_files::fieldsOf(samples, m));
        if (c.database)
            capture_files::writeDatabase(capture + ".db", m);
        else
            capture_files::writeJson(capture + ".json", m);

        const Outcome fromCapture = decode(c.argument);
        ASSERT_EQ(fromCapture.status, 0) << fromCapture.out;
        ASSERT_EQ(decode(c.clip + ".ntsc").status, 0);
        // The output is named after the capture, as after a sample file. Every
        // code survives the 16-bit levels, and every field of the capture is
        // placed where its metadata puts it, the first one too, so the frames
        // are the same exactly: all but the top of the first frame, where the
        // capture has the lines above the picture that the sample file
        // lacks (and the burst they carry, which the sample file's first
        // line decodes without), and the bottom of the last, where the
        // capture ends first.
        EXPECT_EQ(largestDifference(capture + ".avi", file(c.clip + ".ntsc.avi"), 36, 10), 0);
    }
}

TEST_F(CaptureInput, MetadataItCannotUseFailsInOneLineBeforeAnyOutput)
{
    writeText(file("default.config"), sharedWisdomStatement() + "inputNTSC = arguments[1];\n");
    using capture_files::Metadata;
    const std::vector<capture_files::Field> twoFields(2, capture_files::Field(capture_files::fieldSamples, 20000));
    const auto json = [](Metadata m) {
        return [m](const std::string& tbc) { capture_files::writeJson(tbc + ".json", m); };
    };
    const auto database = [](Metadata m) {
        return [m](const std::string& tbc) { capture_files::writeDatabase(tbc + ".db", m); };
    };
    const auto text = [](std::string suffix, std::string contents) {
        return [=](const std::string& tbc) { writeText(tbc + suffix, contents); };
    };
    const auto with = [](std::function<void(Metadata&)> change) {
        Metadata m;
        m.isFirstField = capture_files::alternating(2);
        change(m);
        return m;
    };
    struct Case
    {
        const char* name;
        std::function<void(const std::string&)> writeMetadata;
        std::string message; // a part of the one line
        std::size_t truncateBy = 0;
    };
    const Case cases[] = {
        {"missing", [](const std::string&) {}, "No metadata for the capture "},
        {"malformed-json", text(".json", "{\"videoParameters\": {\"system\": \"NTSC\",}"),
         ".tbc.json: not valid JSON: parse error at line 1, column "},
        {"no-fields", text(".json", "{\"videoParameters\": {\"system\": \"NTSC\"}}"), ".tbc.json: no fields list."},
        {"field-without-parity",
         text(".json", "{\"videoParameters\": {}, \"fields\": [{\"seqNo\": 1, \"isFirstField\": 1}]}"),
         ".tbc.json: field record 0 has no isFirstField true or false"},
        {"width-not-a-number",
         text(".json", "{\"videoParameters\": {\"system\": \"NTSC\", \"fieldWidth\": \"910\"}, \"fields\": []}"),
         ".tbc.json: videoParameters.fieldWidth is not a number."},
        {"malformed-database", text(".db", "SQLite format 3, or so it says"),
         ".tbc.db: not a readable capture database: file is not a database."},
        {"pal-json", json(with([](Metadata& m) { m.system = "PAL"; })),
         ".tbc.json: the capture's system is PAL; only NTSC captures can be decoded."},
        {"pal-older-json",
         text(".json",
              "{\"videoParameters\": {\"isSourcePal\": true, \"fieldWidth\": 1135, \"fieldHeight\": 313, "
              "\"black16bIre\": 16384, \"white16bIre\": 54016, \"numberOfSequentialFields\": 0}, "
              "\"fields\": []}"),
         ".tbc.json: the capture's system is PAL; only NTSC captures can be decoded."},
        {"pal-database", database(with([](Metadata& m) { m.system = "PAL"; })),
         ".tbc.db: the capture's system is PAL; only NTSC captures can be decoded."},
        {"pal-size", json(with([](Metadata& m) { m.fieldWidth = 1135, m.fieldHeight = 313; })),
         ".tbc.json: fields of 1135 x 313 samples; an NTSC capture at four times the subcarrier has 910 x 263."},
        {"other-rate", database(with([](Metadata& m) { m.sampleRate = 28636363; })),
         ".tbc.db: a sample rate of 28636363 Hz;"},
        {"levels", json(with([](Metadata& m) { m.white16 = m.black16; })),
         ".tbc.json: the black level 18000 is not below the white level 18000."},
        {"count", database(with([](Metadata& m) { m.declaredFields = 3; })),
         ".tbc.db: the capture is said to have 3 fields, but 2 field records follow."},
        {"more-fields-listed", json(with([](Metadata& m) { m.isFirstField = capture_files::alternating(3); })),
         ".tbc: holds 957320 bytes, but its 3 fields of 910 x 263 16-bit samples take 1435980."},
        {"truncated", database(with([](Metadata&) {})),
         ".tbc: holds 957319 bytes, but its 2 fields of 910 x 263 16-bit samples take 957320.", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string tbc = file(std::string(c.name) + ".tbc");
        capture_files::writeSamples(tbc, twoFields);
        if (c.truncateBy)
            std::filesystem::resize_file(tbc, std::filesystem::file_size(tbc) - c.truncateBy);
        c.writeMetadata(tbc);
        const Outcome outcome = decode(std::string(c.name) + ".tbc");
        EXPECT_EQ(outcome.status, 1);
        EXPECT_NE(outcome.out.find(c.message), std::string::npos) << outcome.out;
        EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << outcome.out;
        EXPECT_FALSE(std::filesystem::exists(tbc + ".avi"));
    }
}

} // namespace
