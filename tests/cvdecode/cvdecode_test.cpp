// cvdecode as a whole program: its command line, configuration files, the
// AVI file it writes and its failures, on a few fields written at run time.
#include "composite/frame_buffer.h"
#include "foundation/platform/media_reader.h"
#include "media/media_writer.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <regex>
#include <string>

using namespace program_fixture;

namespace {

std::string cvdecodeSyntax()
{
    return std::string("Syntax: ") + CVDECODE_PATH
        + " <input file name>(.ntsc|.tbc|.cvbs|.cvbsy|.config)|<video file name>|- [<input file "
          "name>(.ntsc|.tbc|.cvbs|.cvbsy)|<video file name>|-] [SETTING=VALUE ...]\n";
}

class Cvdecode : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return _directory.file(name); }
    Outcome decode(const std::string& arguments) { return runIn(_directory.file(""), CVDECODE_PATH, arguments); }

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
        for (const auto& entry : std::filesystem::directory_iterator(_directory.file("")))
            if (entry.path().extension() == ".avi")
                return true;
        return false;
    }

    TemporaryDirectory _directory;
};

TEST_F(Cvdecode, WithoutArgumentPrintsTheSyntaxLineFailsAndTouchesNothing)
{
    const Outcome outcome = decode("");
    EXPECT_EQ(outcome.status, 1);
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

TEST_F(Cvdecode, ShowsProgressOnlyOnATerminal)
{
    if (std::system("command -v script >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no script command";
    writeConfiguration("clip.config", "inputNTSC = \"bars.ntsc\";\n");
    writeBars("bars.ntsc", 2);
    // script gives cvdecode a terminal for its standard error; standard
    // output still goes to a file.
    const std::string command = "cd " + shellQuoted(file("")) + " && script -qec "
        + shellQuoted(shellQuoted(CVDECODE_PATH) + " clip.config >stdout.txt") + " /dev/null >terminal.txt";
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(text(file("stdout.txt")), "");
    const std::string shown = text(file("terminal.txt"));
    EXPECT_NE(shown.find("Field 2 of about 2, "), std::string::npos) << shown;
    EXPECT_NE(shown.find(" fields/s"), std::string::npos) << shown;
    // The last progress line is followed by what the run did.
    EXPECT_TRUE(std::regex_search(shown,
                                  std::regex("fields/s *\r?\nbars\\.ntsc\\.avi: 2 frames in [0-9]+\\.[0-9] s, "
                                             "[0-9]+\\.[0-9] fields/s\r?\n$")))
        << shown;
}

TEST_F(Cvdecode, AConfigurationWithoutInputFailsBeforeAnyOutputExists)
{
    writeConfiguration("clip.config", "zoom = 1;\n");
    const Outcome outcome = decode("clip.config");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out,
              "Invalid path : the setting inputNTSC is empty; name the input file after the "
              "configuration (cvdecode my.config clip.ntsc) or assign inputNTSC in it\n");
    EXPECT_FALSE(anyAviFile());
}

// The length is known from the start, so a file too short is refused before
// any output exists, naming the file, its length and what a field needs.
TEST_F(Cvdecode, AFileShorterThanOneLineFailsBeforeAnyOutputExists)
{
    writeConfiguration("default.config", "inputNTSC = arguments[1];\n");
    writeBytes(file("short.ntsc"), std::vector<unsigned char>(909, 60));
    const Outcome outcome = decode("short.ntsc");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out,
              "Input file too small. : " + file("short.ntsc")
                  + " holds 909 samples, less than one line (910); one field is 238875 samples\n");
    EXPECT_FALSE(anyAviFile());
}

TEST_F(Cvdecode, ConfigurationErrorsNameTheFileAndPosition)
{
    writeConfiguration("bad.config", "zoom = ;\n");
    const Outcome outcome = decode("bad.config");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, file("bad.config") + "(2,8): Expected expression.\n");
    EXPECT_FALSE(anyAviFile());
}

// Bad settings fail with status 1 before the planning: no wisdom is made
// and no output file exists.
TEST_F(Cvdecode, BadSettingsFailBeforeAnyWork)
{
    writeBytes(file("in.ntsc"), std::vector<unsigned char>(911, 60));
    struct Case
    {
        const char* statements;
        std::string message;
    };
    const Case cases[] = {
        {"chromaBandwidth = (maskSize-maskSize)/(maskSize-maskSize);",
         "The setting chromaBandwidth must be a finite number."},
        {"lumaBandwidth = 1/(maskSize-maskSize);", "The setting lumaBandwidth must be a finite number."},
        {"scanlineWidth = 0;", "The setting scanlineWidth must not be 0."},
        {"horizontalLobes = -1;", "The setting horizontalLobes must not be negative."},
        {"verticalLobes = 280;", "The setting verticalLobes must be at most 100."},
        {"threads = -1;",
         "The setting threads must be 0 (one worker per processor), 1 (the calling thread) or a "
         "count of workers up to 256."},
        {"zoom = 0;",
         "The settings zoom, aspectRatio and overscan give an output picture of 0 x 0 pixels; each side "
         "must be 1 to 16384."},
        {"inputNTSC = \"mistyped.ntsc\";", "Opening file " + file("mistyped.ntsc") + " : No such file or directory"},
    };
    for (const Case& c : cases) {
        writeText(file("bad.config"), std::string("inputNTSC = \"in.ntsc\"; fftWisdom = \"wisdom\";\n") + c.statements);
        const Outcome outcome = decode("bad.config");
        EXPECT_EQ(outcome.status, 1) << c.statements;
        EXPECT_EQ(outcome.out, c.message + "\n");
        EXPECT_FALSE(std::filesystem::exists(file("wisdom"))) << c.statements;
        EXPECT_FALSE(anyAviFile()) << c.statements;
    }
}

// An overscan that makes the renderer reach further above the picture than
// the sample window of one field holds, on a file of one line and a byte.
TEST_F(Cvdecode, AFarReachAboveThePictureFitsTheSampleWindow)
{
    const std::vector<unsigned char> field = sample_files::encode(sample_files::colourBars(), 1);
    writeBytes(file("in.ntsc"), std::vector<unsigned char>(field.begin(), field.begin() + 911));
    for (const char* statements :
         {"overscan = 1.5;", "overscan = 1.6;", "overscan = 10; zoom = 0.25;", "verticalLobes = 100; zoom = 0.5;"}) {
        writeConfiguration("reach.config",
                           std::string("inputNTSC = \"in.ntsc\"; compressor = \"DIB \";\n") + statements);
        const Outcome outcome = decode("reach.config");
        EXPECT_EQ(outcome.status, 0) << statements << outcome.out;
        MediaReader avi(String(file("in.ntsc.avi")));
        EXPECT_EQ(avi.frameCount(), 1) << statements;
    }
}

} // namespace

namespace {

struct Colour
{
    double r = 0, g = 0, b = 0;
};

// Code to linear light and back, sRGB.
double linear(double code)
{
    const double a = code / 255;
    return a <= 0.04045 ? a / 12.92 : std::pow((a + 0.055) / 1.055, 2.4);
}
double code(double light)
{
    const double v = light <= 0.0031308 ? light * 12.92 : 1.055 * std::pow(light, 1 / 2.4) - 0.055;
    return v * 255;
}

// The mean colour of a block of a delivered frame, averaged in linear light
// (the tube's scanlines make neighbouring rows differ), as codes.
Colour meanColour(MediaReader& avi, const unsigned char* frame, int x0, int x1, int y0, int y1)
{
    Colour sum;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            const sample_files::Rgb p = sample_files::pixel(avi, frame, x, y);
            sum.r += linear(p[0]);
            sum.g += linear(p[1]);
            sum.b += linear(p[2]);
        }
    const double n = static_cast<double>((x1 - x0) * (y1 - y0));
    return {code(sum.r / n), code(sum.g / n), code(sum.b / n)};
}

double luma(const Colour& c) { return 0.299 * c.r + 0.587 * c.g + 0.114 * c.b; }
double chromaI(const Colour& c) { return 0.595716 * c.r - 0.274453 * c.g - 0.321263 * c.b; }
double chromaQ(const Colour& c) { return 0.211456 * c.r - 0.522591 * c.g + 0.311135 * c.b; }
double hueDegrees(const Colour& c) { return std::atan2(chromaQ(c), chromaI(c)) * 180 / M_PI; }
double chroma(const Colour& c) { return std::hypot(chromaI(c), chromaQ(c)); }

} // namespace

TEST_F(Cvdecode, ColourBarsComeBackWithTheirHueAndLevel)
{
    // Two frames of 75 % colour bars through cvencode, then cvdecode at the
    // defaults; the second field shows the steady state of the sync tracking.
    const FrameBuffer bars = sample_files::colourBars();
    {
        MediaWriter writer;
        writer.open(String(file("bars.avi")), sample_files::pictureWidth, sample_files::pictureHeight, 30000, 1001,
                    String("DIB "));
        const int stride = (3 * sample_files::pictureWidth + 3) & ~3;
        std::vector<unsigned char> bits(static_cast<std::size_t>(stride) * sample_files::pictureHeight);
        for (int y = 0; y < sample_files::pictureHeight; ++y)
            for (int x = 0; x < sample_files::pictureWidth; ++x)
                for (int c = 0; c < 3; ++c)
                    bits[static_cast<std::size_t>((sample_files::pictureHeight - 1 - y) * stride + 3 * x + c)] =
                        bars.row(y)[3 * x + 2 - c];
        for (int f = 0; f < 2; ++f)
            writer.writeFrame(bits.data(), stride);
        writer.close();
    }
    ASSERT_EQ(runIn(file(""), CVENCODE_PATH, "bars.avi").status, 0);
    std::filesystem::copy_file(sharedWisdom(), file("wisdom"));
    const Outcome outcome = decode("bars.avi.ntsc");
    ASSERT_EQ(outcome.status, 0) << outcome.out;

    MediaReader avi(String(file("bars.avi.ntsc.avi")));
    ASSERT_EQ(avi.frameCount(), 2);
    const unsigned char* frame = avi.frame(1);
    for (int bar = 0; bar < 8; ++bar) {
        // The 640 output columns span the 768 samples of the active line
        // plus the overscan: bar i (96 samples) is centred near 80 i + 47.
        const int centre = 80 * bar + 47;
        const Colour got = meanColour(avi, frame, centre - 16, centre + 16, 120, 360);
        const sample_files::Rgb& source = sample_files::barColours()[static_cast<std::size_t>(bar)];
        const Colour want{double(source[0]), double(source[1]), double(source[2])};
        SCOPED_TRACE("bar " + std::to_string(bar));
        // The encoder codes a level v at 7.5 + 92.5 v / 255 IRE, white at
        // the decoder's white reference (100 IRE, code 200), and rounds
        // every sample to a whole code (half a code is about one output
        // code); 3 codes (about 1 % of full scale) and 2 degrees leave room
        // for the rounding without letting a wrong matrix, gain or phase
        // through.
        const double level = ((luma(want) / 255 * 92.5 + 7.5) * 1.4 - 10) * 256 / 130;
        EXPECT_NEAR(luma(got), level, 3.0);
        if (chroma(want) < 1) {
            EXPECT_LT(chroma(got), 2.0) << "grey bar shows colour";
        } else {
            EXPECT_NEAR(hueDegrees(got), hueDegrees(want), 2.0);
            EXPECT_NEAR(chroma(got), chroma(want), 0.03 * chroma(want));
        }
    }
}

namespace {

// A termination request finishes the frame in hand and closes the file:
// FFmpeg's reader takes every frame written, and the run says so.
TEST_F(Cvdecode, AnInterruptedRunLeavesAReadableFile)
{
    writeBars("bars.ntsc", 400);
    writeText(file("default.config"),
              "include \"" + std::string(TEST_SOURCE_DIR) + "/default.config\";\n" + sharedWisdomStatement());
    const Outcome outcome = test_support::interruptIn(file(""), CVDECODE_PATH, "bars.ntsc", "TERM", ".avi", 50 * 1024);
    EXPECT_EQ(outcome.status, 143) << outcome.out;
    EXPECT_EQ(outcome.out, "Interrupted.\n");
    MediaReader written(String(file("bars.ntsc.avi")));
    EXPECT_GT(written.frameCount(), 0);
    EXPECT_LT(written.frameCount(), 400);
    for (int frame = 0; frame < written.frameCount(); ++frame)
        EXPECT_NE(written.frame(frame), nullptr);
}

} // namespace
