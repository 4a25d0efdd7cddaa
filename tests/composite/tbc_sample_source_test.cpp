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
    const std::vector<unsigned char> samples
        = capture_files::captured(sample_files::encode(sample_files::colourBars(), 10), 2, 4);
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
    const std::vector<unsigned char> shifted
        = capture_files::captured(sample_files::encode(sample_files::colourBars(), 12), 2, 4);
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
