// How a user meets cvdecode and cvencode: --help and --version, settings
// given as name=value arguments, and every command the README shows, run
// as written on clips of a few fields.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

using namespace program_fixture;

namespace {

// TEST_SOURCE_DIR is fixed at build time, so the shipped files are found whatever directory the
// tests run in.
std::string sourceFile(const std::string& name) { return std::string(TEST_SOURCE_DIR) + "/" + name; }

// The settings as default.config lists them, inputNTSC (set from the
// command line) first.
std::vector<std::string> shippedSettingNames()
{
    std::vector<std::string> names{"inputNTSC"};
    std::istringstream lines(text(sourceFile("default.config")));
    // The pattern is anchored to the start of the line and takes letters only, so a commented or
    // indented line adds no name, and a setting with a digit or underscore in its name would be
    // missed.
    const std::regex row("^([A-Za-z]+) = ");
    std::smatch match;
    for (std::string line; std::getline(lines, line);)
        if (std::regex_search(line, match, row))
            names.push_back(match[1]);
    return names;
}

// Googletest builds a new fixture object for each test, so each one starts in an empty directory
// of its own and can use the same file names as the others.
class ProgramOptions : public testing::Test
{
protected:
    std::string file(const std::string& name) const { return _directory.file(name); }
    // The arguments are one shell-style string: words split at spaces unless single quotes hold
    // them together. Relative names in it resolve in the test's directory.
    Outcome decode(const std::string& arguments) { return runIn(_directory.file(""), CVDECODE_PATH, arguments); }
    void writeBars(const std::string& name, int fields)
    {
        writeBytes(file(name), sample_files::encode(sample_files::colourBars(), fields));
    }
    // The built-in default.config keeps its wisdom beside the configuration.
    void shareWisdom() { std::filesystem::copy_file(sharedWisdom(), file("wisdom")); }

    TemporaryDirectory _directory;
};

TEST_F(ProgramOptions, HelpListsEverySettingAndTheManualPageToo)
{
    const std::vector<std::string> names = shippedSettingNames();
    // Guards the loops below: if default.config were missing or its layout changed, the list would
    // be nearly empty and they would pass without checking much.
    ASSERT_GT(names.size(), 20u);
    const std::string manual = text(sourceFile("man/cvdecode.1"));
    for (const char* option : {"--help", "-h"}) {
        const Outcome outcome = decode(option);
        EXPECT_EQ(outcome.status, 0) << option;
        EXPECT_EQ(outcome.err, "");
        EXPECT_EQ(outcome.out.rfind(std::string("Syntax: ") + CVDECODE_PATH + " <input file name>", 0), 0u)
            << outcome.out;
        // The newline and two spaces before the name, and the space after it, make it match a
        // whole first column, so a longer setting name that merely contains this one does not
        // count.
        for (const std::string& name : names) {
            // name, type and default in columns, then the meaning; a pair's
            // type and default are written as in a configuration
            const std::regex line(
                "\n  " + name + " +(Double|Integer|Boolean|String|\\(Double, Double\\)) +(\\{[^}]*\\}|[^ ]+) +[^ ]");
            EXPECT_TRUE(std::regex_search(outcome.out, line)) << option << " lacks " << name;
        }
    }
    for (const std::string& name : names)
        EXPECT_NE(manual.find(".B " + name + "\n"), std::string::npos) << "the manual page lacks " << name;
    // Asking for help leaves nothing behind, neither wisdom nor a video.
    EXPECT_TRUE(std::filesystem::is_empty(file("")));
}

TEST_F(ProgramOptions, VersionNamesTheProjectAndTheLibrariesTheProgramRunsWith)
{
    const Outcome outcome = decode("--version");
    EXPECT_EQ(outcome.status, 0);
    EXPECT_EQ(outcome.err, "");
    // regex_match has to cover the whole output, so one extra line fails the test. The third part
    // of the version is optional: both 1.2 and 1.2.3 match.
    EXPECT_TRUE(std::regex_match(outcome.out,
                                 std::regex("cvdecode [0-9]+\\.[0-9]+(\\.[0-9]+)?\n"
                                            "FFmpeg [^\n]+ \\(libavformat [0-9.]+, libavcodec [0-9.]+, "
                                            "libswscale [0-9.]+, libavutil [0-9.]+\\)\n"
                                            "FFTW [0-9][^\n]*\n")))
        << outcome.out;
    EXPECT_TRUE(std::filesystem::is_empty(file("")));
}

TEST_F(ProgramOptions, AFileNamedLikeAnOptionIsReachedByItsPath)
{
    writeBars("bars.ntsc", 1);
    // The file is a configuration that does not include default.config, so it has to name the
    // shared wisdom itself; a copy placed beside it would not be enough.
    writeText(file("--help"), sharedWisdomStatement() + "inputNTSC = \"bars.ntsc\";\n");
    const Outcome outcome = decode("./--help");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(std::filesystem::exists(file("bars.ntsc.avi")));
}

TEST_F(ProgramOptions, SettingArgumentsRunAfterTheConfigurationInOrder)
{
    // The configuration reads its input from `arguments`, which still holds
    // every argument, and sets a zoom that the arguments override; the last
    // of two zoom arguments wins. Text settings take quoted or bare text.
    writeBars("bars.ntsc", 1);
    // The array counts from 0 at the configuration: my.config is 0, zoom=2 is 1 and bars.ntsc is
    // 2. Setting arguments therefore take up places too.
    writeText(file("my.config"), sharedWisdomStatement() + "inputNTSC = arguments[2]; zoom = 3;\n");
    const Outcome outcome = decode("my.config zoom=2 bars.ntsc 'aspectRatio=4/2' zoom=1 overscan=0 hue=-30 "
                                   "'compressor=\"FFV1\"' output=small.avi");
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out, "");
    EXPECT_FALSE(std::filesystem::exists(file("bars.ntsc.avi")));
    MediaReader avi(String(file("small.avi")));
    // The size belongs to zoom 1, the last of three values: 3 from the configuration, then 2 and 1
    // from the arguments.
    EXPECT_EQ(avi.width(), 640);
    EXPECT_EQ(avi.height(), 200);
    // The compressor's code is stored as plain bytes in the AVI file, so a text search finds it.
    // The single quotes around that argument are the shell's; the double quotes reach the program
    // and make the value a string literal.
    EXPECT_NE(text(file("small.avi")).find("FFV1"), std::string::npos);
}

TEST_F(ProgramOptions, ABadSettingArgumentIsNamedAndStopsBeforeAnyOutput)
{
    // Without a configuration argument the built-in default.config is used, so the wisdom has to
    // lie in this directory.
    shareWisdom();
    writeBars("clip.ntsc", 1);
    struct Case
    {
        const char* arguments;
        // Null where only the start of the message is checked, as for the string left open.
        const char* message;
    };
    // Messages count arguments from 1, so the one after clip.ntsc is argument 2. A value is
    // evaluated as an expression: x is an unknown name, and 2.5 is not rounded for an Integer
    // setting. An argument holds exactly one statement, so a second one after a semicolon is
    // refused rather than run.
    for (const Case& c :
         {Case{"clip.ntsc zoom=x", "Argument 2 (zoom=x): Unknown identifier x\n"},
          Case{"clip.ntsc zoom=2 combFilter=2.5",
               "Argument 3 (combFilter=2.5): Assigning to combFilter: No conversion from type Rational to type "
               "Integer is available.\n"},
          Case{"clip.ntsc 'zoom=1; inputNTSC=\"other.ntsc\"'",
               "Argument 2 (zoom=1; inputNTSC=\"other.ntsc\"): Expected the end of the statement.\n"},
          Case{"clip.ntsc 'compressor=\"FFV1'", nullptr}}) {
        const Outcome outcome = decode(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        if (c.message)
            EXPECT_EQ(outcome.out, c.message);
        else
            EXPECT_EQ(outcome.out.rfind("Argument 2 (compressor=\"FFV1): ", 0), 0u) << outcome.out;
        EXPECT_FALSE(std::filesystem::exists(file("clip.ntsc.avi"))) << c.arguments;
    }
}

// No mistake on the command line passes silently: each fails before any
// work, with what was wrong, and leaves no output.
TEST_F(ProgramOptions, CommandLineMistakesFailWithWhatWasWrong)
{
    shareWisdom();
    writeBars("clip.ntsc", 1);
    // This configuration sets no input, so running it alone has to fail, while the same file
    // followed by clip.ntsc gets as far as the setting arguments.
    writeText(file("my.config"), "include \"default.config\";\n");
    struct Case
    {
        const char* arguments;
        std::string message;
    };
    // A close name is suggested, but colour is near none and gets no suggestion. Names are
    // case-sensitive, so Zoom is unknown, and a valid zoom=2 after a misspelt setting does not
    // save the run. An unknown option is refused both before and after the input file.
    const Case cases[] = {
        {"clip.ntsc zom=3", "Unknown setting zom : did you mean zoom?\n"},
        {"clip.ntsc brightnes=3 zoom=2", "Unknown setting brightnes : did you mean brightness?\n"},
        {"clip.ntsc colour=3", "Unknown setting colour\n"},
        {"my.config clip.ntsc Zoom=3", "Unknown setting Zoom : did you mean zoom?\n"},
        {"clip.ntsc -y", "Unknown option -y\n"},
        {"-y clip.ntsc", "Unknown option -y\n"},
        {"clip.ntsc --zoom=3", "Unknown option --zoom=3\n"},
        {"my.config",
         "Invalid path : the setting inputNTSC is empty; name the input file after the configuration "
         "(cvdecode my.config clip.ntsc) or assign inputNTSC in it\n"},
        {"",
         std::string("Syntax: ") + CVDECODE_PATH
             + " <input file name>(.ntsc|.tbc|.cvbs|.cvbsy|.config)|<video file name>|- [<input file "
               "name>(.ntsc|.tbc|.cvbs|.cvbsy)|<video file name>|-] [SETTING=VALUE ...]\n"},
    };
    for (const Case& c : cases) {
        const Outcome outcome = decode(c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_EQ(outcome.out, c.message) << c.arguments;
        EXPECT_EQ(outcome.err, "") << c.arguments;
        EXPECT_FALSE(std::filesystem::exists(file("clip.ntsc.avi"))) << c.arguments;
    }
    // A file named like an option is reached by its path, and plain
    // arguments still reach the configuration.
    writeText(file("-y"), "include \"default.config\"; inputNTSC = arguments[2];\n");
    // The word plain is neither an option, a setting nor an input file; it only takes place 1,
    // which leaves clip.ntsc at arguments[2].
    const Outcome outcome = decode("./-y plain clip.ntsc");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_TRUE(std::filesystem::exists(file("clip.ntsc.avi")));
}

// The input kinds after a configuration: the file is the input, as if
// inputNTSC were set to it after the configuration, which still sees it
// in `arguments`; a later inputNTSC argument wins.
TEST_F(ProgramOptions, AnInputFileAfterAConfigurationIsTheInput)
{
    shareWisdom();
    // The inputs differ in length, and each field becomes one frame, so the frame count tells
    // which of them was decoded: 2 for clip.ntsc, 1 for other.ntsc.
    writeBars("clip.ntsc", 2);
    writeBars("other.ntsc", 1);
    writeText(file("my.config"), "include \"default.config\";\nzoom = 1;\noutput = arguments[1] + \".avi\";\n");
    const Outcome outcome = decode("my.config clip.ntsc");
    ASSERT_EQ(outcome.status, 0) << outcome.out;
    MediaReader avi(String(file("clip.ntsc.avi")));
    EXPECT_EQ(avi.frameCount(), 2);
    EXPECT_EQ(avi.height(), 240);

    // This configuration sets no output, so the video is named after the input that won, and
    // other.ntsc.avi exists only if the later argument did.
    writeText(file("plain.config"), "include \"default.config\";\n");
    const Outcome later = decode("plain.config clip.ntsc inputNTSC=other.ntsc");
    ASSERT_EQ(later.status, 0) << later.out;
    EXPECT_EQ(MediaReader(String(file("other.ntsc.avi"))).frameCount(), 1);
}

TEST_F(ProgramOptions, TheManualPagesRenderTheirQuotesAndNameEveryInputKindAndStatus)
{
    if (!test_support::haveProgram("man"))
        GTEST_SKIP() << "no man command";
    for (const char* page : {"cvdecode", "cvencode"}) {
        const std::string rendered = file(std::string(page) + ".txt");
        // With -l, man renders the file from the source tree instead of an installed page. The
        // width of 200 columns makes it unlikely that an expected phrase is broken across two
        // lines.
        ASSERT_EQ(std::system(("MANWIDTH=200 man -l " + shellQuoted(sourceFile("man/" + std::string(page) + ".1"))
                               + " >" + shellQuoted(rendered) + " 2>/dev/null")
                                  .c_str()),
                  0);
        const std::string shown = text(rendered);
        for (const char* expected : {"EXIT STATUS", "128 + signal", "Unknown option"})
            EXPECT_NE(shown.find(expected), std::string::npos) << page << " lacks " << expected;
        if (std::string(page) != "cvdecode")
            continue;
        for (const char* expected : {"include \"default.config\";", "capture.tbc", "clip.ntsc", "setting=value",
                                     "Unknown setting zom : did you mean zoom?"})
            EXPECT_NE(shown.find(expected), std::string::npos) << page << " lacks " << expected;
    }
}

TEST_F(ProgramOptions, WithTheVideoOnStandardOutputFailuresGoToStandardError)
{
    shareWisdom();
    writeBars("clip.ntsc", 1);
    // With output=- standard output belongs to the video, so a message there would end up in the
    // stream. The setting counts even though a later argument fails.
    const Outcome outcome = decode("clip.ntsc output=- zoom=x");
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, "Argument 3 (zoom=x): Unknown identifier x\n");
}

// The README's usage sections, as a user would follow them, in order: every
// indented command line, and every configuration shown, saved as my.config
// (as the README says) and run.
struct Step
{
    // True when text is a whole configuration, false when it is a single shell command line.
    bool configuration;
    std::string text;
};

std::vector<Step> readmeWalkthrough()
{
    // Headings are compared as whole lines, so renaming one in the README silently drops its
    // section from the walkthrough.
    static const std::vector<std::string> usageSections{"## Using cvencode", "## Using cvdecode", "## Output files",
                                                        "## Settings of cvdecode"};
    std::vector<Step> steps;
    std::istringstream lines(text(sourceFile("README.md")));
    bool inUsage = false;
    std::string configuration;
    // Closes the block being collected, if there is one; calling it with none open adds no step.
    const auto endConfiguration = [&] {
        if (!configuration.empty())
            steps.push_back({true, configuration});
        configuration.clear();
    };
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("## ", 0) == 0) {
            inUsage = std::find(usageSections.begin(), usageSections.end(), line) != usageSections.end();
            endConfiguration();
            continue;
        }
        if (!inUsage)
            continue;
        // An empty line lacks the indent too, so it ends a configuration.
        if (line.rfind("    ", 0) != 0) {
            endConfiguration();
            continue;
        }
        const std::string code = line.substr(4);
        // A block that opens with an include line takes in every indented line after it: include
        // "default.config"; followed by zoom = 2; gives one step. Outside such a block each
        // indented line is a command of its own, and those with ffplay are left out because it
        // plays in a window.
        if (!configuration.empty() || code.rfind("include ", 0) == 0)
            configuration += code + "\n";
        else if (code.find("ffplay") == std::string::npos)
            steps.push_back({false, code});
    }
    // A configuration on the last lines of the README has nothing after it to close it.
    endConfiguration();
    return steps;
}

TEST_F(ProgramOptions, EveryCommandOfTheReadmeRunsAsWritten)
{
    const std::vector<Step> steps = readmeWalkthrough();
    ASSERT_GE(steps.size(), 6u);
    // The steps below save each configuration under this name, so the README has to tell the
    // reader the same.
    EXPECT_NE(text(sourceFile("README.md")).find("`my.config`"), std::string::npos);

    // The files the commands name: a short video, the sample files.
    shareWisdom();
    writeBars("clip.ntsc", 2);
    writeBars("capture.ntsc", 2);
    const std::string lavfi = "ffmpeg -nostdin -v error -f lavfi -i testsrc=size=320x240:rate=30000/1001 -frames:v 2 ";
    ASSERT_EQ(std::system(("cd " + shellQuoted(file("")) + " && " + lavfi + "-c:v mpeg4 source.mp4 && " + lavfi
                           + "-c:v rawvideo -pix_fmt bgr24 clip.avi")
                              .c_str()),
              0);
    // Put first in PATH below, so that a bare cvdecode means the program just built and not an
    // installed one.
    const std::string programs = std::filesystem::path(CVDECODE_PATH).parent_path().string();
    // The command is quoted whole for an inner sh, so its own pipes and redirections work as the
    // README shows them, while the outer line collects what it prints. Input from /dev/null keeps
    // a command from waiting for a terminal.
    const auto run = [&](const std::string& command) {
        const std::string line = "cd " + shellQuoted(file("")) + " && PATH=" + shellQuoted(programs)
            + ":\"$PATH\" sh -c " + shellQuoted(command) + " </dev/null >.out 2>&1";
        const int status = std::system(line.c_str());
        EXPECT_EQ(status, 0) << command << "\n" << text(file(".out"));
    };
    // The steps share one directory and run in the README's order, so a later command can use a
    // file that an earlier one wrote.
    for (const Step& step : steps) {
        if (!step.configuration) {
            run(step.text);
            continue;
        }
        writeText(file("my.config"), step.text);
        run("cvdecode my.config");
    }
}

} // namespace
