// cvdecode as a whole program: its command line, configuration files, the
// AVI file it writes and its failures, on a few fields written at run time.
#include "foundation/platform/media_reader.h"
#include "foundation/platform/media_writer.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>

using namespace program_fixture;

namespace {

std::string cvdecodeSyntax() { return std::string("Syntax: ") + CVDECODE_PATH + " <input file name>(.ntsc|.config)\n"; }

class Cvdecode : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return directory_.file(name); }
    Outcome decode(const std::string& arguments) { return runIn(directory_.file(""), CVDECODE_PATH, arguments); }

    void writeBars(const std::string& name, int fields)
    {
        writeBytes(file(name), sample_files::encode(sample_files::colourBars(), fields));
    }
    // A configuration that keeps the tests' wisdom and adds `statements`.
    void writeConfiguration(const std::string& name, const std::string& statements)
    {
        writeText(file(name), sharedWisdomStatement() + statements);
    }
    bool anyAviFile() const
    {
        for (const auto& entry : std::filesystem::directory_iterator(directory_.file("")))
            if (entry.path().extension() == ".avi")
                return true;
        return false;
    }

    TemporaryDirectory directory_;
};

TEST_F(Cvdecode, WithoutArgumentPrintsTheSyntaxLineAndTouchesNothing)
{
    const Outcome outcome = decode("");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.out, cvdecodeSyntax());
    EXPECT_EQ(outcome.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(file("")));
}

TEST_F(Cvdecode, DefaultsGiveOneFramePerFieldAt640x480And60Hz)
{
    // No default.config here: the program's own copy is used, and the
    // wisdom it names lies next to where that file would be.
    std::filesystem::copy_file(sharedWisdom(), file("wisdom"));
    writeBars("clip.ntsc", 3);
    const Outcome outcome = decode("clip.ntsc");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "") << "the wisdom next to the configuration was not reused";

    MediaReader avi(String(file("clip.ntsc.avi")));
    EXPECT_EQ(avi.frameCount(), 3);
    EXPECT_EQ(avi.width(), 640);
    EXPECT_EQ(avi.height(), 480);
    const StreamRate rate = streamRate(file("clip.ntsc.avi"));
    EXPECT_EQ(rate.rate, 60000u);
    EXPECT_EQ(rate.scale, 1001u);
    EXPECT_FALSE(std::filesystem::exists(file("default.config")));
}

TEST_F(Cvdecode, ASampleFileInAnyLetterCaseUsesTheFolderDefaultConfig)
{
    writeConfiguration("default.config", "inputNTSC = arguments[1]; overscan = 0; zoom = 1; aspectRatio = 2;\n");
    writeBars("CLIP.NTSC", 1);
    const Outcome outcome = decode("CLIP.NTSC");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    MediaReader avi(String(file("CLIP.NTSC.avi")));
    EXPECT_EQ(avi.width(), 640);
    EXPECT_EQ(avi.height(), 200);
}

TEST_F(Cvdecode, AnyOtherArgumentIsTheConfigurationAndNamesTheInput)
{
    writeBars("bars.ntsc", 1);
    for (const char* name : {"clip.cfg", "clip.ntsc.config"}) {
        writeConfiguration(name, "inputNTSC = \"bars.ntsc\"; zoom = 1;\n");
        const Outcome outcome = decode(name);
        EXPECT_EQ(outcome.status, 0) << name << ": " << outcome.out;
        // The output is named after inputNTSC, not after the argument.
        MediaReader avi(String(file("bars.ntsc.avi")));
        EXPECT_EQ(avi.height(), 240) << name;
        std::filesystem::remove(file("bars.ntsc.avi"));
    }
}

TEST_F(Cvdecode, AConfigurationWithoutInputFailsBeforeAnyOutputExists)
{
    writeConfiguration("clip.config", "zoom = 1;\n");
    const Outcome outcome = decode("clip.config");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Invalid path\n");
    EXPECT_FALSE(anyAviFile());
}

TEST_F(Cvdecode, AFileShorterThanOneLineFailsAfterTheOutputExists)
{
    writeConfiguration("default.config", "inputNTSC = arguments[1];\n");
    writeBytes(file("short.ntsc"), std::vector<unsigned char>(909, 60));
    const Outcome outcome = decode("short.ntsc");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Input file too small.\n");
    MediaReader avi(String(file("short.ntsc.avi")));
    EXPECT_EQ(avi.frameCount(), 0);
}

TEST_F(Cvdecode, ConfigurationErrorsNameTheFileAndPosition)
{
    writeConfiguration("bad.config", "zoom = ;\n");
    const Outcome outcome = decode("bad.config");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, file("bad.config") + "(2,8): Expected expression.\n");
    EXPECT_FALSE(anyAviFile());
}

} // namespace
