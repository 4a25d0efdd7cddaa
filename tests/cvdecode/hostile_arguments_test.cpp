// cvdecode against arguments and configurations meant to make it work
// without bound or to make its messages mislead: each case fails at once
// with a message that names what was wrong, exits with 1, and leaves every
// file that was in the folder as it was, with no hidden file behind.
#include "cvdecode/memory_budget.h"
#include "foundation/exception.h"
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <string>

using namespace program_fixture;

namespace {

std::map<std::string, std::string> folderContents(const std::string& folder)
{
    std::map<std::string, std::string> contents;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        contents[entry.path().filename().string()] = entry.is_regular_file() ? text(entry.path().string()) : "";
    return contents;
}

struct Case
{
    const char* name;
    std::string arguments; // as the shell reads them
    std::string message; // a regular expression for the whole of standard output
};

class HostileArguments : public testing::Test
{
protected:
    HostileArguments()
    {
        writeBytes(file("clip.ntsc"), sample_files::encode(sample_files::colourBars(), 1));
        writeText(file("clip.ntsc.avi"), "an earlier output");
        std::filesystem::copy_file(sharedWisdom(), file("wisdom"));
        // Six files, each including the next ten times, would load the last
        // a hundred thousand times within the depth limit.
        for (int i = 0; i < 6; ++i) {
            std::string includes;
            for (int k = 0; i < 5 && k < 10; ++k)
                includes += "include \"fan" + std::to_string(i + 1) + ".config\";\n";
            writeText(file("fan" + std::to_string(i) + ".config"), includes);
        }
        writeText(file("environ.config"), "include \"/proc/self/environ\";\n");
    }

    std::string file(const std::string& name) const { return _directory.file(name); }

    void expectRefused(const Case& c)
    {
        const std::map<std::string, std::string> before = folderContents(file(""));
        // A marker in the environment shows whether a message quotes it.
        const Outcome o =
            runIn(file(""), "env", "CV_HOSTILE_MARKER=secret " + shellQuoted(CVDECODE_PATH) + " " + c.arguments);
        EXPECT_EQ(o.status, 1) << c.name;
        EXPECT_TRUE(std::regex_match(o.out, std::regex(c.message))) << c.name << ": " << o.out;
        EXPECT_EQ(o.out.find("secret"), std::string::npos) << c.name;
        EXPECT_LT(o.out.size(), 1000u) << c.name;
        const std::map<std::string, std::string> after = folderContents(file(""));
        for (const auto& [name, contents] : before)
            EXPECT_TRUE(after.count(name) && after.at(name) == contents)
                << c.name << ": " << name << " changed or went";
        for (const auto& entry : after)
            EXPECT_TRUE(before.count(entry.first)) << c.name << ": " << entry.first << " appeared";
    }

    TemporaryDirectory _directory;
};

std::string quotedForRegex(const std::string& text)
{
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

TEST_F(HostileArguments, EachIsRefusedAtOnceAndTouchesNoFile)
{
    const std::string folder = quotedForRegex(file(""));
    const std::string longValue(120 * 1024, 'v');
    const std::string shortened = std::string(200, 'v') + "\\.\\.\\.";
    const std::string setting = "The setting ";
    const Case cases[] = {
        {"includes that fan out stop at the load limit", "fan0.config",
         folder
             + R"(fan[1-4]\.config\([0-9]+,9\)-\([0-9]+,22\): Too many files included \(more than 10000 loads )"
               R"(in all\): )"
             + folder + R"(fan0\.config -> \.\.\. -> )" + folder + "fan[2-5]\\.config\n"},
        {"threads beyond 256", "clip.ntsc threads=100000",
         setting
             + R"(threads must be 0 \(one worker per processor\), 1 \(the calling thread\) or a count of )"
               "workers up to 256\\.\n"},
        {"threads just beyond 256", "clip.ntsc threads=257", setting + "threads must be .*\n"},
        {"a scanline profile beyond 5", "clip.ntsc scanlineProfile=6",
         setting
             + R"(scanlineProfile must be 0 \(rectangle\), 1 \(triangle\), 2 \(ellipse\), 3 \(Gaussian\), )"
               R"(4 \(sinc\) or 5 \(nearest\)\.)"
               "\n"},
        {"a negative horizontal profile", "clip.ntsc horizontalProfile=-1", setting + "horizontalProfile must be .*\n"},
        {"a huge horizontal profile", "clip.ntsc horizontalProfile=1000", setting + "horizontalProfile must be .*\n"},
        {"a scanline bleeding mode beyond 2", "clip.ntsc scanlineBleeding=5",
         setting
             + R"(scanlineBleeding must be 0 \(none\), 1 \(carry forward\) or 2 \(two-sided\)\.)"
               "\n"},
        {"a negative horizontal bleeding mode", "clip.ntsc horizontalBleeding=-3",
         setting + "horizontalBleeding must be .*\n"},
        {"a sub-pixel separation beyond the picture", "clip.ntsc subPixelSeparation=1000000",
         setting
             + "subPixelSeparation must be within -1920 to 1920, three times the output width: a sub-pixel "
               "further off than the picture is wide shows nothing of it\\.\n"},
        {"HDR output of the plain picture", "clip.ntsc tube=0 hdr=1 compressor=FFV1 output=plain.mkv",
         setting
             + R"(hdr is 1, but tube is 0: HDR output needs the tube's light \(tube=1\)\.)"
               "\n"},
        {"a paper white above the peak", "clip.ntsc hdr=1 compressor=FFV1 output=hdr.mkv paperWhite=2000",
         setting + "paperWhite must not be above peakLuminance\\.\n"},
        {"a terminal control in a value is shown escaped", "clip.ntsc \"$(printf 'zoom=\\033[2J')\"",
         R"(Argument 2 \(zoom=\\x1B\[2J\): [^\n\x1b]*)"
         "\n"},
        {"a line feed in a value is shown escaped", "clip.ntsc \"$(printf 'zoom=1\\n2')\"",
         R"(Argument 2 \(zoom=1\\n2\): [^\n]*)"
         "\n"},
        {"controls in a file name are shown escaped", "\"$(printf 'in\\n\\033[2Jput.ntsc')\"",
         "Opening file " + folder
             + R"(in\\n\\x1B\[2Jput\.ntsc : No such file or directory)"
               "\n"},
        {"a 120 KB argument is cut to 200 bytes", "clip.ntsc zoom=" + longValue,
         "Argument 2 \\(zoom=" + std::string(195, 'v') + "\\.\\.\\.\\): Unknown identifier " + shortened + "\n"},
        {"a 120 KB unknown name is cut to 200 bytes", "clip.ntsc " + longValue + "=1",
         "Unknown setting " + shortened + "\n"},
        {"an include of the environment says only where and what was expected", "environ.config",
         R"(/proc/self/environ\(1,[0-9]+\): Expected printable character, found 0x00\.)"
         "\n"},
    };
    for (const Case& c : cases)
        expectRefused(c);
}

// Every allocation the settings size is weighed first: a worker's images
// against the memory, and the workers asked for against a quarter of it.
TEST(MemoryBudget, RefusesWhatTheMemoryCannotHoldNamingTheSettings)
{
    constexpr unsigned long long megabyte = 1ULL << 20;
    const auto refusal = [](int threads, unsigned long long perWorker, unsigned long long memory) {
        try {
            MemoryBudget::check(threads, perWorker, memory);
            return std::string("(accepted)");
        } catch (const Exception& failure) {
            return failure.message().toStdString();
        }
    };
    EXPECT_EQ(refusal(1, 600 * megabyte, 1024 * megabyte),
              "The settings zoom, aspectRatio, overscan, scanlineProfile, horizontalProfile, scanlineWidth, "
              "horizontalLobes, verticalLobes and subPixelSeparation need 600 MB for the tube's images, more than "
              "half of this machine's 1024 MB.");
    EXPECT_EQ(refusal(8, 100 * megabyte, 1024 * megabyte),
              "The setting threads asks for 8 workers of 100 MB each; a quarter of this machine's 1024 MB holds 2.");
    EXPECT_EQ(refusal(2, 100 * megabyte, 1024 * megabyte), "(accepted)");
    EXPECT_EQ(refusal(0, 500 * megabyte, 1024 * megabyte), "(accepted)");
    EXPECT_EQ(refusal(1, 500 * megabyte, 1024 * megabyte), "(accepted)");
    EXPECT_EQ(refusal(8, 100 * megabyte, 0), "(accepted)");
    EXPECT_EQ(MemoryBudget::workersThatFit(100 * megabyte, 1024 * megabyte), 2);
    EXPECT_EQ(MemoryBudget::workersThatFit(900 * megabyte, 1024 * megabyte), 1);
}

} // namespace
