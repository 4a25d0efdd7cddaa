// The CVBS writer: whole frames starting with the vertical interval before
// the first field, and, after a failure, the whole frames written so far
// with metadata that counts them.
#include "cvencode/cvbs_writer.h"

#include "composite/composite_signal.h"
#include "composite/cvbs_metadata.h"
#include "tests/support/file_contents.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Field f's codes: every sample tells its field and place.
std::vector<unsigned char> field(int f)
{
    std::vector<unsigned char> codes(composite::samplesPerField);
    for (std::size_t i = 0; i < codes.size(); ++i)
        codes[i] = static_cast<unsigned char>(4 + (f * 37 + i * 7) % 240);
    return codes;
}

int wordAt(const std::vector<unsigned char>& bytes, std::size_t sample)
{
    return bytes[2 * sample] | bytes[2 * sample + 1] << 8;
}

TEST(CvbsWriter, AfterAFailureKeepsTheWholeFramesAndCountsThem)
{
    const test_support::TemporaryDirectory directory;
    const std::string path = directory.file("cut.cvbs");
    {
        CvbsWriter writer{FileSystemObject(String(std::string_view(path)))};
        writer.writeLeadIn(field(3).data(), nullptr);
        for (int f = 0; f < 3; ++f)
            writer.writeField(field(f).data(), nullptr);
        // The run fails here, in the second frame.
        writer.keepWholeFrames();
    }
    const std::vector<unsigned char> bytes = test_support::readFile(path);
    ASSERT_EQ(bytes.size(), 2u * composite::samplesPerFrame);
    // The frame starts with the last 18325 samples of the field before the
    // first, then the first field, then the second: four times each code.
    constexpr std::size_t leadIn = 18325;
    const std::vector<unsigned char> before = field(3), first = field(0), second = field(1);
    EXPECT_EQ(wordAt(bytes, 0), 4 * before[composite::samplesPerField - leadIn]);
    EXPECT_EQ(wordAt(bytes, leadIn - 1), 4 * before[composite::samplesPerField - 1]);
    EXPECT_EQ(wordAt(bytes, leadIn), 4 * first[0]);
    EXPECT_EQ(wordAt(bytes, leadIn + composite::samplesPerField), 4 * second[0]);
    EXPECT_EQ(wordAt(bytes, composite::samplesPerFrame - 1), 4 * second[composite::samplesPerField - leadIn - 1]);

    const CvbsMetadata m = CvbsMetadata::read(FileSystemObject(String(std::string_view(directory.file("cut.meta")))));
    EXPECT_EQ(m.frames, 1);
    EXPECT_EQ(m.blackLevel, 280);
    EXPECT_EQ(m.signalType, String("composite"));
    EXPECT_EQ(m.decoder, String("cvbs-encode"));
}

} // namespace
