#include "composite/sample_reader.h"

#include "composite/composite_decoder.h"
#include "composite/stream_sample_source.h"
#include "encoded_signal.h"
#include "foundation/file_system_object.h"
#include "foundation/stream.h"
#include "memory_source.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <random>

#include <set>
#include <string>
#include <vector>

using encoded_signal::RGB;

namespace {

// Everything the reader yields for one field.
struct Field
{
    float phase = 0;
    std::vector<int> advances;
    std::vector<BurstBins> bursts;
};

std::vector<Field> readAll(SampleReader& reader)
{
    std::vector<Field> fields;
    reader.start();
    while (reader.nextField()) {
        Field field;
        field.phase = reader.phase();
        bool more = true;
        while (more) {
            more = reader.nextLine();
            field.advances.push_back(reader.lastAdvance());
            field.bursts.push_back(reader.burst());
        }
        fields.push_back(field);
    }
    return fields;
}

std::vector<Field> readAll(std::vector<unsigned char> bytes, int leftColumn = -8, int topRow = -2, int combMode = 0)
{
    MemorySource source(std::move(bytes));
    SampleReader reader(source, leftColumn, topRow, combMode);
    return readAll(reader);
}

const std::vector<unsigned char>& encodedFields()
{
    static const std::vector<unsigned char> bytes = encoded_signal::fields(encoded_signal::flat({100, 150, 200}), 6);
    return bytes;
}

} // namespace

// A sample file in a temporary directory of its own, removed at the end.
class SampleFile
{
public:
    explicit SampleFile(const std::vector<unsigned char>& bytes)
    {
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        do
            _directory = base / ("cv-samples-" + std::to_string(random()));
        while (!std::filesystem::create_directory(_directory));
        _path = (_directory / "clip.ntsc").string();
        std::ofstream(_path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    ~SampleFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_directory, ignored);
    }
    const std::string& path() const { return _path; }

private:
    std::filesystem::path _directory;
    std::string _path;
};

TEST(SampleReader, ReadsFieldsFromAFile)
{
    const std::vector<unsigned char> bytes(encodedFields().begin(), encodedFields().begin() + 2 * 238875 + 1);
    const SampleFile file(bytes);
    StreamSampleSource source(Stream::openRead(FileSystemObject(String(file.path()))));
    SampleReader reader(source, -8, -2, 0);
    const std::vector<Field> fromFile = readAll(reader);
    const std::vector<Field> fromMemory = readAll(bytes);
    ASSERT_EQ(fromFile.size(), 2u);
    for (std::size_t f = 0; f < fromFile.size(); ++f) {
        EXPECT_EQ(fromFile[f].phase, fromMemory[f].phase);
        EXPECT_EQ(fromFile[f].advances, fromMemory[f].advances);
        EXPECT_EQ(fromFile[f].bursts, fromMemory[f].bursts);
    }
}

TEST(SampleReader, RefusesFilesShorterThanOneLine)
{
    for (std::size_t size : {std::size_t{0}, std::size_t{909}}) {
        MemorySource source(std::vector<unsigned char>(size, 60));
        SampleReader reader(source, 0, 0, 0);
        try {
            reader.start();
            FAIL() << size;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().toStdString(), "Input file too small.");
        }
    }
}

TEST(SampleReader, FieldCountFollowsTheFileLength)
{
    struct Case
    {
        std::size_t bytes;
        std::size_t fields;
    };
    for (const Case c : {Case{910, 0}, Case{911, 1}, Case{238875, 1}, Case{3 * 238875, 3}, Case{6 * 238875, 6}}) {
        std::vector<unsigned char> bytes(encodedFields().begin(), encodedFields().begin() + c.bytes);
        for (int combMode : {0, 2})
            EXPECT_EQ(readAll(bytes, -8, -2, combMode).size(), c.fields) << c.bytes << " " << combMode;
    }
}

TEST(SampleReader, AllZeroFileIsSyncEverywhere)
{
    // The third low sample stops every line search: advances of 904.
    const std::vector<Field> fields = readAll(std::vector<unsigned char>(2 * 238875, 0));
    ASSERT_FALSE(fields.empty());
    for (const Field& field : fields)
        for (int advance : field.advances)
            ASSERT_EQ(advance, 904);
}

TEST(SampleReader, LocksOntoTheEncodedLineGrid)
{
    const std::vector<Field> fields = readAll(encodedFields());
    ASSERT_EQ(fields.size(), 6u);
    for (std::size_t f = 1; f < fields.size(); ++f) {
        const Field& field = fields[f];
        // Every field after the first holds 262 or 263 lines of 910 samples.
        EXPECT_TRUE(field.advances.size() == 262 || field.advances.size() == 263) << f;
        for (std::size_t l = 0; l < field.advances.size(); ++l)
            ASSERT_EQ(field.advances[l], 910) << f << " " << l;
        // Bins 0..3 are the burst at phases (q + 3) mod 4 of the next line:
        // 75, 37, 45, 83, or the same inverted on the lines that follow (the
        // equalizing pulses of the vertical interval carry no burst).
        std::set<BurstBins> bursts;
        for (const BurstBins& b : field.bursts)
            if (b[0] != b[1])
                bursts.insert(b);
        EXPECT_EQ(bursts, (std::set<BurstBins>{{75, 37, 45, 83}, {45, 83, 75, 37}})) << f;
    }
}

TEST(SampleReader, LinePositionLiesNineSamplesBeforeThePicture)
{
    MemorySource source(encodedFields());
    SampleReader reader(source, -13, -2, 0);
    ASSERT_EQ(reader.extraLeft(), 12);
    reader.start();
    int checked = 0;
    for (int f = 0; f < 3 && reader.nextField(); ++f) {
        bool more = true;
        while (more) {
            // The sync tip (code 4 from x = 786) and its falling edge (17 at 785).
            const std::ptrdiff_t x0 = reader.linePosition() + reader.extraLeft() + 9;
            if (f > 0 && reader.window()[x0 + 800] == 4) {
                EXPECT_EQ(reader.window()[x0 + 785], 17);
                EXPECT_EQ(reader.window()[x0 + 786], 4);
                ++checked;
            }
            more = reader.nextLine();
        }
    }
    EXPECT_GT(checked, 400);
}

TEST(SampleReader, PhaseAlternatesByHalfALine)
{
    const std::vector<Field> fields = readAll(encodedFields());
    ASSERT_EQ(fields.size(), 6u);
    EXPECT_EQ(fields[0].phase, 0.0f);
    for (std::size_t f = 2; f < fields.size(); ++f)
        EXPECT_NEAR(std::fabs(fields[f].phase - fields[f - 1].phase), 0.5f, 1e-6f) << f;
    for (std::size_t f = 3; f < fields.size(); ++f)
        EXPECT_EQ(fields[f].phase, fields[f - 2].phase) << f;
}

TEST(SampleReader, LinesAboveTheFileRepeatItsFirstLine)
{
    // First line at code 100, the rest at 200: three lines above the picture
    // (top row -3) and the first line itself read 100.
    std::vector<unsigned char> bytes(3 * 910, 200);
    std::fill(bytes.begin(), bytes.begin() + 910, 100);
    MemorySource source(bytes);
    SampleReader reader(source, -4, -3, 0);
    reader.start();
    ASSERT_TRUE(reader.nextField());
    const std::ptrdiff_t lineStart = reader.linePosition() + reader.extraLeft() + SampleReader::gridLead;
    for (std::ptrdiff_t i = 0; i < 4 * 910; ++i)
        ASSERT_EQ(reader.window()[lineStart + i], 100) << i;
    for (std::ptrdiff_t i = 4 * 910; i < 6 * 910; ++i)
        ASSERT_EQ(reader.window()[lineStart + i], 200) << i;
    EXPECT_EQ(reader.window()[lineStart + 6 * 910], 0);
}

// The history above the picture grows with the renderer's reach. Up to a
// top row of -276 it fits the window of one field and the search (253320
// samples without the comb); from -277 on the window makes room for it
// with a whole field after it. Far past that, only the deepest history the
// reader keeps is read. The sanitized build catches any access outside.
TEST(SampleReader, TheWindowHoldsTheHistoryOfAnyReach)
{
    struct Case
    {
        int topRow;
        int combMode;
        std::ptrdiff_t capacity;
    };
    constexpr std::ptrdiff_t field = 240580;
    // The history and the first line, the history a multiple of 4.
    const auto start = [](std::ptrdiff_t rowsAbove) { return 910 * (rowsAbove + 1) / 4 * 4 + 910; };
    const Case cases[] = {
        {-2, 0, 12740 + field},
        {-276, 0, 12740 + field},
        {-277, 0, start(277) + field},
        {-278, 2, 12740 + field + 2 * 910},
        {-279, 2, start(279) + field + 2 * 910},
        {-5000, 1, start(5000) + field + 910},
        {-1000000000, 0, start(SampleReader::maximumRowsAbove) + field},
    };
    for (const Case& c : cases) {
        // A file of one line and a byte, and one of two fields.
        for (std::size_t bytes : {std::size_t{911}, std::size_t{2 * 238875}}) {
            MemorySource source(std::vector<unsigned char>(encodedFields().begin(), encodedFields().begin() + bytes));
            SampleReader reader(source, -4000, c.topRow, c.combMode);
            EXPECT_EQ(reader.capacity(), c.capacity) << c.topRow;
            const std::vector<Field> fields = readAll(reader);
            EXPECT_GE(fields.size(), 1u) << c.topRow;
            if (bytes == 911) {
                EXPECT_EQ(fields.size(), 1u) << c.topRow;
            }
        }
    }
}

TEST(SampleReader, FieldsWithoutSyncDecodeInsideTheWindow)
{
    // Blanking only: no line sync (advances of 921) and no field sync, so
    // every field is taken to be one field long, and a picture starting a
    // few rows down (top row 2) reads that many lines into the next field.
    const std::vector<unsigned char> bytes(2 * 238875 + 5000, 60);
    for (int topRow : {-3, 2})
        for (int blocks : {2, 3})
            for (int combMode : {0, 2}) {
                MemorySource source(bytes);
                SampleReader reader(source, -20, topRow, combMode);
                CompositeDecoder decoder(fftwEstimate);
                DecoderSettings settings;
                settings.blocksPerLine = blocks;
                settings.combFilter = combMode;
                decoder.setParameters(settings);
                decoder.buildFilters();
                decoder.setBurst(initialBurst);
                std::vector<unsigned char> rgb(3 * 448 * blocks);
                std::ptrdiff_t furthest = 0;
                int fields = 0;
                reader.start();
                while (reader.nextField()) {
                    ++fields;
                    bool more = true;
                    while (more) {
                        decoder.decodeLine(reader.window(), reader.linePosition(), rgb.data());
                        furthest = std::max<std::ptrdiff_t>(
                            furthest, reader.linePosition() + static_cast<std::ptrdiff_t>(decoder.lineReach()));
                        const bool searchInside =
                            reader.linePosition() + reader.extraLeft() + 788 + 19 <= reader.capacity();
                        more = reader.nextLine();
                        if (fields == 1 && searchInside) {
                            EXPECT_EQ(reader.lastAdvance(), 921);
                        }
                        decoder.setBurst(reader.burst());
                    }
                }
                EXPECT_EQ(fields, 2);
                EXPECT_LE(furthest, reader.capacity()) << blocks << " " << combMode;
            }
}

TEST(SampleReader, MeasuredBurstsDecodeEncodedColours)
{
    // Through the reader, as the driver decodes: every line with the burst
    // measured after the line before it, both interlace phases, and from
    // the first line on: the lines above the file (copies of its first
    // line) and the file's first line, which no line precedes.
    const RGB colour{60, 150, 190};
    MemorySource source(encoded_signal::fields(encoded_signal::flat(colour), 3));
    SampleReader reader(source, -8, -3, 0);
    CompositeDecoder decoder(fftwEstimate);
    decoder.setParameters({});
    decoder.buildFilters();
    decoder.setBurst(initialBurst);
    std::vector<unsigned char> rgb(3 * 896);
    reader.start();
    int checked = 0;
    for (int field = 0; reader.nextField(); ++field) {
        if (field == 0)
            decoder.setBurst(reader.burst());
        bool more = true;
        for (int line = 0; more; ++line) {
            decoder.decodeLine(reader.window(), reader.linePosition(), rgb.data());
            // Lines well inside the picture, pixels well inside the line.
            if ((field == 0 || line >= 30) && line < 230) {
                for (int channel = 0; channel < 3; ++channel) {
                    double sum = 0;
                    for (int x = 300; x < 304; ++x)
                        sum += rgb[3 * x + channel];
                    const unsigned char expected = channel == 0 ? colour.r : channel == 1 ? colour.g : colour.b;
                    EXPECT_NEAR(sum / 4, expected, 6.0) << field << " " << line << " " << channel;
                }
                ++checked;
            }
            more = reader.nextLine();
            decoder.setBurst(reader.burst());
        }
    }
    EXPECT_EQ(checked, 230 + 2 * 200);
}
