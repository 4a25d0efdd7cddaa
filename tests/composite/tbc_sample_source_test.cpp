// Captures of the LaserDisc and tape decoders as the reader's source: level
// mapping, field pairing and gaps, and our own sample files carried through
// the capture format and back.
#include "composite/tbc_sample_source.h"

#include "composite/sample_reader.h"
#include "foundation/exception.h"
#include "memory_source.h"
#include "tests/support/capture_files.h"
#include "tests/support/sample_files.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

std::vector<bool> parities(const std::string& pattern)
{
    std::vector<bool> first;
    for (const char c : pattern)
        first.push_back(c == 'F');
    return first;
}

TEST(TbcSampleSource, PairsFieldsAndBridgesGapsWithTheLastFieldOfTheMissingParity)
{
    struct Case
    {
        const char* parities;
        std::vector<std::int32_t> stream;
    };
    const Case cases[] = {
        {"FSFS", {0, 1, 2, 3}},
        {"SFSF", {1, 2, 3}}, // a leading second field is dropped
        {"SSFS", {2, 3}},
        {"FFSF", {1, 2, 3}}, // a first field with no second before it cannot be bridged
        {"FSFFS", {0, 1, 2, 1, 3, 4}}, // two first fields: the last second field fills in
        {"FSSFS", {0, 1, 0, 2, 3, 4}}, // two second fields (a first skipped)
        {"FSFSSSF", {0, 1, 2, 3, 2, 4, 2, 5, 6}},
        {"FSF", {0, 1, 2}}, // a lone first field at the end stays
        {"SSS", {}},
        {"", {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbcSampleSource::streamFields(parities(c.parities)), c.stream) << c.parities;
}

TEST(TbcSampleSource, MapsBlackTo70AndWhiteTo200RoundingHalvesUp)
{
    struct Case
    {
        double sample, black, white;
        int code;
    };
    // 256 levels per code from 18000: a level of 128 above a code is its half.
    const Case cases[] = {
        {18000, 18000, 51280, 70},
        {51280, 18000, 51280, 200},
        {18128, 18000, 51280, 71},
        {18127, 18000, 51280, 70},
        {17872, 18000, 51280, 70},
        {17871, 18000, 51280, 69},
        {0, 30000, 51280, 0},
        {65535, 18000, 51280, 255},
        {1000, 18000, 51280, 4},
        // A step that is not whole: the half above code 73 lies at 1036.158.
        {1031, 1000, 2343, 73},
        {1036.15, 1000, 2343, 73},
        {1036.16, 1000, 2343, 74},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TbcSampleSource::code(c.sample, c.black, c.white), c.code)
            << c.sample << " between " << c.black << " and " << c.white;
}

class TbcCapture : public testing::Test
{
protected:
    // Writes NAME.tbc and its metadata (JSON or database) from the fields.
    std::string write(const std::vector<capture_files::Field>& fields, capture_files::Metadata m, bool database)
    {
        const std::string path = _directory.file("capture.tbc");
        capture_files::writeSamples(path, fields);
        if (database)
            capture_files::writeDatabase(path + ".db", m);
        else
            capture_files::writeJson(path + ".json", m);
        return path;
    }
    static FileSystemObject pathOf(const std::string& path) { return FileSystemObject(String(std::string_view(path))); }
    static std::vector<unsigned char> readAll(SampleSource& source)
    {
        std::vector<unsigned char> bytes(static_cast<std::size_t>(source.length()));
        // Pieces that straddle field boundaries, as the reader's refills do.
        for (std::size_t at = 0; at < bytes.size(); at += 100003)
            source.read(bytes.data() + at, std::min<std::size_t>(100003, bytes.size() - at));
        return bytes;
    }

    test_support::TemporaryDirectory _directory;
};

TEST_F(TbcCapture, GivesBackTheSampleFileItWasMadeFrom)
{
    const std::vector<unsigned char> samples = sample_files::encode(sample_files::colourBars(), 4);
    for (const bool database : {false, true}) {
        capture_files::Metadata m;
        if (database) {
            // Levels whose step is not a whole number.
            m.black16 = 18500;
            m.white16 = 52000;
        }
        m.isFirstField = capture_files::alternating(4);
        const std::string path = write(capture_files::fieldsOf(samples, m), m, database);
        const auto source = TbcSampleSource::open(pathOf(path));
        ASSERT_EQ(source->length(), static_cast<std::int64_t>(samples.size()));
        EXPECT_TRUE(readAll(*source) == samples) << (database ? "database" : "JSON");
    }
}

TEST_F(TbcCapture, ACaptureCutShortAfterItsCheckFailsOnReadingNamingTheFile)
{
    // The checks on opening refuse a capture shorter than its metadata; one
    // that shrinks later (a copy still being written) stops at its end.
    const std::vector<unsigned char> samples = sample_files::encode(sample_files::colourBars(), 4);
    capture_files::Metadata m;
    m.isFirstField = capture_files::alternating(4);
    const std::string path = write(capture_files::fieldsOf(samples, m), m, false);
    const auto source = TbcSampleSource::open(pathOf(path));
    std::filesystem::resize_file(path, 3 * capture_files::fieldSamples * 2 + 1001);
    try {
        readAll(*source);
        FAIL() << "read past the end of the capture";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(), "End of file reading file " + path);
    }
}

// What the reader makes of every field: its phase and its line advances.
std::vector<std::pair<float, std::vector<int>>> syncOf(SampleSource& source)
{
    std::vector<std::pair<float, std::vector<int>>> fields;
    SampleReader reader(source, -8, -2, 0);
    reader.start();
    while (reader.nextField()) {
        std::vector<int> advances;
        do
            advances.push_back(reader.lastAdvance());
        while (reader.nextLine());
        fields.emplace_back(reader.phase(), advances);
    }
    return fields;
}

TEST_F(TbcCapture, ABridgedGapKeepsTheReaderLocked)
{
    // Eight fields with the fifth (a first field) missing from the capture:
    // the third field stands in for it.
    const std::vector<unsigned char> samples =
        capture_files::captured(sample_files::encode(sample_files::colourBars(), 10), 2, 4);
    capture_files::Metadata m;
    std::vector<capture_files::Field> fields = capture_files::fieldsOf(samples, m);
    m.isFirstField = capture_files::alternating(8);
    const auto expected = syncOf(*TbcSampleSource::open(pathOf(write(fields, m, false))));
    fields.erase(fields.begin() + 4);
    m.isFirstField = parities("FSFSSFS");
    const auto source = TbcSampleSource::open(pathOf(write(fields, m, false)));
    ASSERT_EQ(source->length(), static_cast<std::int64_t>(samples.size()));
    const auto bridged = syncOf(*source);
    ASSERT_EQ(bridged.size(), expected.size());
    for (std::size_t f = 0; f < expected.size(); ++f) {
        EXPECT_EQ(bridged[f].first, expected[f].first) << "field " << f;
        EXPECT_EQ(bridged[f].second, expected[f].second) << "field " << f;
    }
}

TEST_F(TbcCapture, FieldsThatBeginWithTheVerticalIntervalArePlacedFromTheFirstField)
{
    // The capture tools start a field with its vertical interval, where a
    // sample file starts with the picture: here the capture starts at the
    // first equalizing pulse (x = 768 of line 504 of our frames), and its
    // fields end just before the next interval.
    const std::vector<unsigned char> shifted =
        capture_files::captured(sample_files::encode(sample_files::colourBars(), 12), 2, 4);
    capture_files::Metadata m;
    m.isFirstField = capture_files::alternating(8);
    const auto source = TbcSampleSource::open(pathOf(write(capture_files::fieldsOf(shifted, m), m, false)));
    const auto fields = syncOf(*source);
    // One field per field of the capture, each placed where its metadata
    // puts it: from the first field on every line is found where it should
    // be, and the fields alternate between the two interlace phases, the
    // first field's rows lying on the lines of its own start.
    // (The first field's first entry is the advance before any line.)
    ASSERT_EQ(fields.size(), 8u);
    for (std::size_t f = 0; f + 1 < fields.size(); ++f) {
        EXPECT_EQ(fields[f].second.size(), f % 2 == 0 ? 262u : 263u) << "field " << f;
        EXPECT_EQ(std::count(fields[f].second.begin(), fields[f].second.end(), 910) + (f == 0 ? 1 : 0),
                  fields[f].second.size())
            << "field " << f;
        EXPECT_EQ(fields[f].first, f % 2 == 0 ? 0.0f : 0.5f) << "field " << f;
    }
}

} // namespace

// Where line `line` (from 1) of field `field` starts in the stream of a
// capture of alternating fields.
std::size_t streamLine(int field, int line)
{
    return std::size_t(field / 2) * capture_files::frameSamples + std::size_t(field % 2) * 263 * 910
        + std::size_t(line - 1) * 910;
}

TEST_F(TbcCapture, ConcealsEachDropoutFromTheLineOrFieldThatKeepsTheColourPhase)
{
    const std::vector<unsigned char> luma = sample_files::movingBars(8);
    // Chroma codes that differ from sample to sample, about 128.
    std::vector<unsigned char> chroma(luma.size());
    for (std::size_t i = 0; i < chroma.size(); ++i)
        chroma[i] = static_cast<unsigned char>(128 + static_cast<int>(i * 7919 % 61) - 30);
    struct Stretch
    {
        int field, line, startx, endx;
    };
    struct Case
    {
        const char* name;
        bool pair;
        int mode;
        std::vector<Stretch> dropouts;
        // Where the samples of the first dropout come from: field and line,
        // and whether a pair's chroma is inverted.
        int fromField, fromLine;
        bool inverted;
    };
    const Case cases[] = {
        {"composite, shown as captured", false, 0, {{5, 40, 100, 300}}, 5, 40, false},
        {"composite, two lines up", false, 1, {{5, 40, 100, 300}}, 5, 38, false},
        {"composite, past a line dropped there too", false, 1, {{5, 40, 100, 300}, {5, 38, 290, 310}}, 5, 36, false},
        {"composite, a line dropped elsewhere is taken",
         false,
         1,
         {{5, 40, 100, 300}, {5, 38, 300, 320}},
         5,
         38,
         false},
        {"composite, two frames back", false, 2, {{5, 40, 100, 300}}, 1, 40, false},
        {"composite, the first fields from the line", false, 2, {{3, 40, 100, 300}}, 3, 38, false},
        {"pair, the line above", true, 1, {{5, 40, 100, 300}}, 5, 39, true},
        {"pair, one frame back", true, 2, {{5, 40, 100, 300}}, 3, 40, true},
        {"pair, from the line where the frame before lost it too",
         true,
         2,
         {{5, 40, 100, 300}, {3, 40, 250, 260}},
         5,
         39,
         true},
        {"pair, the first field from the line", true, 2, {{1, 40, 100, 300}}, 1, 39, true},
    };
    for (const bool database : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (database ? ", database" : ", JSON"));
            capture_files::Metadata m;
            m.isFirstField = capture_files::alternating(8);
            std::vector<capture_files::Field> lumaFields = capture_files::fieldsOf(luma, m);
            std::vector<capture_files::Field> chromaFields = capture_files::chromaFieldsOf(chroma, m);
            // The dropped stretches hold noise, as a lost signal does.
            for (const Stretch& d : c.dropouts) {
                m.dropouts.push_back({d.field, d.line, d.startx, d.endx});
                for (int x = d.startx; x < d.endx; ++x) {
                    const std::size_t i = std::size_t(d.line - 1) * 910 + std::size_t(x);
                    lumaFields[std::size_t(d.field)][i] = static_cast<std::uint16_t>(x * 40503);
                    chromaFields[std::size_t(d.field)][i] = static_cast<std::uint16_t>(x * 30011);
                }
            }
            for (const char* old : {"capture.tbc.db", "capture.tbc.json"})
                std::filesystem::remove(_directory.file(old));
            const std::string path = write(lumaFields, m, database);
            const std::string chromaPath = _directory.file("capture_chroma.tbc");
            std::filesystem::remove(chromaPath);
            if (c.pair)
                capture_files::writeSamples(chromaPath, chromaFields);
            SourceOptions options;
            options.dropouts = c.mode;
            const auto source = TbcSampleSource::open(pathOf(path), options);
            ASSERT_EQ(source->hasChroma(), c.pair);
            std::vector<unsigned char> gotLuma(luma.size()), gotChroma(luma.size());
            source->read(gotLuma.data(), gotLuma.size());
            if (c.pair)
                source->readChroma(gotChroma.data(), gotChroma.size());

            const Stretch& d = c.dropouts.front();
            const std::size_t to = streamLine(d.field, d.line), from = streamLine(c.fromField, c.fromLine);
            for (int x = d.startx; x < d.endx; ++x) {
                const std::size_t i = to + std::size_t(x), j = from + std::size_t(x);
                if (c.mode == 0) {
                    ASSERT_EQ(gotLuma[i],
                              TbcSampleSource::code(static_cast<std::uint16_t>(x * 40503), m.black16, m.white16))
                        << x;
                    continue;
                }
                ASSERT_EQ(gotLuma[i], luma[j]) << x;
                if (c.pair) {
                    ASSERT_EQ(gotChroma[i], c.inverted ? 256 - chroma[j] : chroma[j]) << x;
                }
            }
            // Just before and after the stretch, the capture as it was.
            EXPECT_EQ(gotLuma[to + std::size_t(d.startx) - 1], luma[to + std::size_t(d.startx) - 1]);
            EXPECT_EQ(gotLuma[to + std::size_t(d.endx)], luma[to + std::size_t(d.endx)]);
        }
}

TEST_F(TbcCapture, DropoutRecordsOutsideTheirFieldsAreIgnoredWithOneNotice)
{
    const std::vector<unsigned char> samples = sample_files::encode(sample_files::colourBars(), 4);
    capture_files::Metadata m;
    m.isFirstField = capture_files::alternating(4);
    m.dropouts = {{0, 0, 10, 20}, {1, 264, 10, 20}, {2, 5, 900, 911}, {3, 5, 30, 30}, {1, 263, 0, 910}};
    const std::string path = write(capture_files::fieldsOf(samples, m), m, false);
    std::vector<std::string> notices;
    SourceOptions options;
    options.tell = [&](const String& text) { notices.push_back(text.toStdString()); };
    const auto source = TbcSampleSource::open(pathOf(path), options);
    // The one inside (the padding line of a second field) conceals nothing shown.
    EXPECT_TRUE(readAll(*source) == samples);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0],
              path + ".json: dropout records that point outside their fields are ignored (the first in field 0).\n");
}
