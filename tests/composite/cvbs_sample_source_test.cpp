// CVBS captures as the reader's source: files written by hand in the three
// 10-bit word layouts give back the sample file they were made from, and a
// file without its metadata is read as the format's default, with a notice.
#include "composite/cvbs_sample_source.h"

#include "tests/support/cvbs_files.h"
#include "tests/support/sample_files.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

FileSystemObject pathOf(const std::string& path) { return FileSystemObject(String(std::string_view(path))); }

// Expects a source nothing has been read from yet, as length() sizes the buffer. With a chroma
// vector, each chroma piece is read right after the luma piece at the same offset; with null,
// readChroma() is never called.
std::vector<unsigned char> readAll(SampleSource& source, std::vector<unsigned char>* chroma = nullptr)
{
    std::vector<unsigned char> bytes(static_cast<std::size_t>(source.length()));
    if (chroma)
        chroma->resize(bytes.size());
    // Pieces that straddle frame boundaries, as the reader's refills do.
    for (std::size_t at = 0; at < bytes.size(); at += 300007) {
        // The last piece is cut to what is left: 700000 bytes would be read as 300007, 300007 and
        // 99986.
        const std::size_t n = std::min<std::size_t>(300007, bytes.size() - at);
        source.read(bytes.data() + at, n);
        if (chroma)
            source.readChroma(chroma->data() + at, n);
    }
    return bytes;
}

TEST(CvbsSampleSource, ReadsEachWordLayoutAsTheSampleFileItWasMadeFrom)
{
    const test_support::TemporaryDirectory directory;
    const std::vector<unsigned char> samples = sample_files::movingBars(4);
    // The stream starts at the sample file's start and ends where the
    // capture's last frame does.
    const std::vector<unsigned char> expected(samples.begin(), samples.end() - cvbs_files::leadIn);
    struct Case
    {
        const char* encoding;
        long long black; // the encoder's black (code 70, 10-bit 280) in the encoding's domain
    };
    // One signal level in three scales: 280 as it stands, 280 * 64 = 17920, and 280 less an offset
    // of 240, times 32, which is 1280.
    const Case cases[] = {
        {"CVBS_U10_4FSC", 280},
        {"CVBS_U16_4FSC", 280 * 64},
        {"CVBS_S16_4FSC", (280 - 240) * 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.encoding);
        const std::string path = directory.file(std::string(c.encoding) + ".cvbs");
        cvbs_files::writeWords(path, cvbs_files::words(cvbs_files::values(samples), c.encoding));
        cvbs_files::Meta meta;
        meta.encoding = c.encoding;
        meta.frames = 2;
        meta.blackLevel = c.black;
        cvbs_files::writeMeta(directory.file(std::string(c.encoding) + ".meta"), meta);
        SourceOptions options;
        // With metadata beside the capture there is nothing to announce, so any notice fails the
        // test.
        options.tell = [](const String& text) { ADD_FAILURE() << text.toStdString(); };
        const auto source = CvbsSampleSource::open(pathOf(path), options);
        ASSERT_EQ(source->length(), static_cast<std::int64_t>(expected.size()));
        EXPECT_TRUE(readAll(*source) == expected);
    }
}

TEST(CvbsSampleSource, WithoutMetadataReadsSixteenBitWordsWithTheDefaultBlackAndSaysSo)
{
    const test_support::TemporaryDirectory directory;
    const std::vector<unsigned char> samples = sample_files::encode(sample_files::colourBars(), 2);
    const std::string path = directory.file("bare.cvbs");
    cvbs_files::writeWords(path, cvbs_files::words(cvbs_files::values(samples), "CVBS_U16_4FSC"));
    std::string notices;
    SourceOptions options;
    // Notices are appended, so the comparison below also fails if the text is sent twice.
    options.tell = [&](const String& text) { notices += text.toStdString(); };
    const auto source = CvbsSampleSource::open(pathOf(path), options);
    EXPECT_EQ(notices,
              "No " + directory.file("bare.meta")
                  + " beside the capture: it is read as NTSC samples in the CVBS_U16_4FSC encoding.\n");
    // Black at 282 rather than the encoder's 280 moves a level by less than a code.
    const std::vector<unsigned char> got = readAll(*source);
    ASSERT_EQ(got.size(), samples.size() - cvbs_files::leadIn);
    int largest = 0;
    for (std::size_t i = 0; i < got.size(); ++i)
        largest = std::max(largest, std::abs(got[i] - samples[i]));
    // Two 10-bit steps, at four to a code, are half a code, which can tip the rounding by one
    // either way.
    EXPECT_LE(largest, 1);
}

TEST(CvbsSampleSource, APairGivesItsChromaAboutTheChromaZero)
{
    const test_support::TemporaryDirectory directory;
    const std::vector<unsigned char> luma = sample_files::encode(sample_files::colourBars(), 2);
    std::vector<int> chroma(luma.size());
    // The values run from 312 to 712 in steps of 4 and repeat after 101 samples. Sample 1 has 7919
    // % 101 = 41, which gives 512 + 4 * (41 - 50) = 476. Neighbours differ, so reading one sample
    // off would show.
    for (std::size_t i = 0; i < chroma.size(); ++i)
        chroma[i] = 512 + 4 * (static_cast<int>(i * 7919 % 101) - 50);
    for (const char* encoding : {"CVBS_U10_4FSC", "CVBS_S16_4FSC"}) {
        SCOPED_TRACE(encoding);
        cvbs_files::writeWords(directory.file("pair.cvbsy"), cvbs_files::words(cvbs_files::values(luma), encoding));
        // The chroma is already in 10-bit values, so unlike the luma it does not go through
        // values() first.
        cvbs_files::writeWords(directory.file("pair.cvbsc"), cvbs_files::words(chroma, encoding));
        cvbs_files::Meta meta;
        meta.encoding = encoding;
        meta.type = "yc";
        meta.blackLevel = std::string(encoding) == "CVBS_U10_4FSC" ? 280 : 40 * 32;
        cvbs_files::writeMeta(directory.file("pair.meta"), meta);
        // Only the luma file is named; the source has to find the chroma file, whose name differs
        // in the last letter, by itself.
        const auto source = CvbsSampleSource::open(pathOf(directory.file("pair.cvbsy")), {});
        ASSERT_TRUE(source->hasChroma());
        std::vector<unsigned char> gotChroma;
        const std::vector<unsigned char> gotLuma = readAll(*source, &gotChroma);
        EXPECT_TRUE(std::equal(gotLuma.begin(), gotLuma.end(), luma.begin()));
        // The distance from 512 is divided by 4 and centred on 128, so 476 gives 128 - 9 = 119;
        // multiples of 4 make this exact. The stride of 997 shares no factor with 101, so the
        // checks still pass through the whole pattern.
        for (std::size_t i = 0; i < gotChroma.size(); i += 997)
            ASSERT_EQ(gotChroma[i], 128 + (chroma[i] - 512) / 4) << i;
    }
}

} // namespace
