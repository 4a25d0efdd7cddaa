#include "cvdecode/fft_wisdom.h"

#include "foundation/exception.h"
#include "foundation/platform/fftw.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

class FFTWisdomTest : public testing::Test
{
protected:
    String wisdomPath() const { return String(_directory.file("wisdom")); }
    bool wisdomExists() const { return std::filesystem::exists(_directory.file("wisdom")); }

    static void plan()
    {
        const FFTWArray<float> in = FFTWArray<float>::real(64);
        const FFTWArray<float> out = FFTWArray<float>::complex(33);
        FFTWPlan<float>::forward(64, in, out, fftwEstimate);
    }

    media_fixtures::TemporaryDirectory _directory;
};

TEST_F(FFTWisdomTest, AMissingFileIsNoErrorAndTheEndWritesIt)
{
    {
        const FFTWisdom wisdom(wisdomPath());
        EXPECT_FALSE(wisdom.imported());
        plan();
    }
    EXPECT_TRUE(wisdomExists());
    const FFTWisdom again(wisdomPath());
    EXPECT_TRUE(again.imported());
}

TEST_F(FFTWisdomTest, IsExportedWhileAnExceptionPasses)
{
    try {
        const FFTWisdom wisdom(wisdomPath());
        plan();
        throw std::runtime_error("failed run");
    } catch (const std::runtime_error&) {}
    EXPECT_TRUE(wisdomExists());
}

// A device named as the wisdom would read without end; text that is no
// wisdom only means planning anew.
TEST_F(FFTWisdomTest, ReadsOnlyRegularFilesAndIgnoresWhatIsNoWisdom)
{
    for (const char* device : {"/dev/full", "/dev/zero"}) {
        try {
            const FFTWisdom wisdom{String(device)};
            ADD_FAILURE() << device;
        } catch (const Exception& e) {
            EXPECT_EQ(e.message().toStdString(), std::string("Not a regular file: ") + device);
        }
    }
    std::ofstream(_directory.file("wisdom")) << "no wisdom here\n";
    const FFTWisdom wisdom(wisdomPath());
    EXPECT_FALSE(wisdom.imported());
}

// A file that holds something else (a sample file, a configuration named by
// mistake) is never replaced by the run's wisdom; an empty one holds nothing
// to lose and is.
TEST_F(FFTWisdomTest, KeepsAFileThatHoldsNoWisdom)
{
    const std::string path = _directory.file("wisdom");
    std::ofstream(path) << "overscan = 0.1;\n";
    {
        const FFTWisdom wisdom(wisdomPath());
        EXPECT_FALSE(wisdom.imported());
        EXPECT_TRUE(wisdom.kept());
        plan();
    }
    std::ifstream in(path);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "overscan = 0.1;\n");

    std::ofstream(path, std::ios::trunc).close();
    {
        const FFTWisdom wisdom(wisdomPath());
        EXPECT_FALSE(wisdom.kept());
        plan();
    }
    const FFTWisdom again(wisdomPath());
    EXPECT_TRUE(again.imported());
}

} // namespace
