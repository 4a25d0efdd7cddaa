// Configurations written to break cvdecode: files that include themselves,
// expressions and types nested far past any real text, strings of
// gigabytes, names of megabytes and devices named as files. Each runs
// through the program as a child process and must end in its message and
// exit status 1, never in a crash, a hang or an allocation of gigabytes
// (the sanitizer build, with its larger stack frames, runs the same table).
// The bounds themselves are checked in-process below.
#include "config/config_file.h"
#include "config/parse_tree_object.h"
#include "config/value.h"
#include "foundation/exception.h"
#include "tests/support/child_process.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <utility>
#include <vector>

namespace {

std::string repeated(const std::string& text, int n)
{
    std::string out;
    out.reserve(text.size() * static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        out += text;
    return out;
}

// `pattern` with "{dir}" standing for the test's directory (no trailing
// separator) and "*" for any text.
bool matches(const std::string& text, const std::string& pattern)
{
    std::size_t t = 0, p = 0, star = std::string::npos, resume = 0;
    while (t < text.size()) {
        if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            resume = t;
        } else if (p < pattern.size() && pattern[p] == text[t]) {
            ++p;
            ++t;
        } else if (star != std::string::npos) {
            p = star + 1;
            t = ++resume;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

struct HostileCase
{
    const char* name;
    // Files written in the directory; main.config is the one cvdecode gets.
    // A name "link:NAME" makes a symbolic link NAME to the text, "pipe:NAME"
    // a named pipe (whose text is unused).
    std::vector<std::pair<std::string, std::string>> files;
    // The message cvdecode prints (see matches).
    std::string expected;
};

void PrintTo(const HostileCase& c, std::ostream* os) { *os << c.name; }

class HostileConfiguration : public testing::TestWithParam<HostileCase>
{};

TEST_P(HostileConfiguration, FailsWithItsMessageAndStatusOne)
{
    const HostileCase& c = GetParam();
    const test_support::TemporaryDirectory directory;
    const std::string dir = directory.path().string();
    for (const auto& [name, text] : c.files) {
        if (name.rfind("link:", 0) == 0)
            std::filesystem::create_directory_symlink(text, directory.file(name.substr(5)));
        else if (name.rfind("pipe:", 0) == 0)
            ASSERT_EQ(::mkfifo(directory.file(name.substr(5)).c_str(), 0600), 0);
        else {
            std::filesystem::create_directories(std::filesystem::path(directory.file(name)).parent_path());
            test_support::writeText(directory.file(name), text);
        }
    }
    // A run that hangs (reading a device, waiting for a pipe) ends as a failure.
    const test_support::Outcome outcome =
        test_support::runIn(dir, "timeout", "60 " + test_support::shellQuoted(CVDECODE_PATH) + " main.config");
    EXPECT_EQ(outcome.status, 1) << outcome.err.substr(0, 2000);
    // The message is short even where the input is megabytes long.
    EXPECT_LT(outcome.out.size(), 10000u);
    const std::string expected = replaced(c.expected, "{dir}", dir) + "\n";
    EXPECT_TRUE(matches(outcome.out, expected)) << outcome.out.substr(0, 2000) << "\nexpected\n" << expected;
}

const std::string longName = repeated("x", 10'000'000);

INSTANTIATE_TEST_SUITE_P(
    Includes, HostileConfiguration,
    testing::Values(
        HostileCase{"itself",
                    {{"main.config", "include \"main.config\";\n"}},
                    "{dir}/main.config(1,9)-(1,22): Include cycle: {dir}/main.config -> {dir}/main.config"},
        HostileCase{"throughAnother",
                    {{"main.config", "zoom = 1;\ninclude \"sub/b.config\";\n"},
                     {"sub/b.config", "include \"../main.config\";\n"}},
                    "{dir}/sub/b.config(1,9)-(1,25): Include cycle: {dir}/main.config -> {dir}/sub/b.config -> "
                    "{dir}/main.config"},
        // Each name is new (a.config, d/a.config, d/d/a.config ...) through the
        // link back to the folder: only the depth bound ends it.
        HostileCase{
            "throughALinkToItsFolder",
            {{"main.config", "include \"d/main.config\";\n"}, {"link:d", "."}},
            "{dir}/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/main.config(1,9)-(1,24): "
            "Included files nested too deeply (more than 32): {dir}/main.config -> ... -> {dir}/d/d/d/d/d/d/d/d/d/d/d/"
            "d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/d/main.config"},
        HostileCase{
            "aRandomDevice", {{"main.config", "include \"/dev/urandom\";\n"}}, "Not a regular file: /dev/urandom"},
        HostileCase{"aDeviceOfZeros", {{"main.config", "include \"/dev/zero\";\n"}}, "Not a regular file: /dev/zero"},
        HostileCase{"aFolder", {{"main.config", "include \".\";\n"}}, "Not a regular file: {dir}"},
        HostileCase{"aNamedPipeWithoutWriter",
                    {{"main.config", "include \"pipe\";\n"}, {"pipe:pipe", ""}},
                    "Not a regular file: {dir}/pipe"}));

INSTANTIATE_TEST_SUITE_P(Depth, HostileConfiguration,
                         testing::Values(HostileCase{"aLongChainOfOperators",
                                                     {{"main.config", "zoom = 1" + repeated(" - 0", 20'000) + ";\n"}},
                                                     "{dir}/main.config(1,8)-(1,2009): Nested too deeply"},
                                         HostileCase{"aLongChainOfCalls",
                                                     {{"main.config", "zoom = 1" + repeated("[0]", 20'000) + ";\n"}},
                                                     "{dir}/main.config(1,8)-*: Nested too deeply"},
                                         HostileCase{"aLongChainOfMembers",
                                                     {{"main.config", "zoom = a" + repeated(".a", 20'000) + ";\n"}},
                                                     "{dir}/main.config(1,8)-*: Nested too deeply"},
                                         HostileCase{"aPointerTypeOfManyStars",
                                                     {{"main.config", "Integer" + repeated("*", 50'000) + " p;\n"}},
                                                     "{dir}/main.config(1,1)-(1,508): Nested too deeply"},
                                         HostileCase{
                                             "manyEmbeddedExpressions",
                                             {{"main.config", "compressor = \"" + repeated("$zoom", 5'000) + "\";\n"}},
                                             "{dir}/main.config*: Nested too deeply"}));

INSTANTIATE_TEST_SUITE_P(
    Sizes, HostileConfiguration,
    testing::Values(
        HostileCase{"aRepeatedString",
                    {{"main.config", "compressor = \"x\" * 2000000000;\n"}},
                    "{dir}/main.config(1,14)-(1,30): String too long: 2000000000 bytes, more than the 16777216 a "
                    "string can hold."},
        HostileCase{"aDoubledString",
                    {{"main.config", "compressor = \"x\" * 16777216 + \"y\";\n"}},
                    "{dir}/main.config(1,14)-(1,34): String too long: 16777217 bytes, more than the 16777216 a "
                    "string can hold."},
        HostileCase{"aLongName",
                    {{"main.config", longName + " = 1;\n"}},
                    "{dir}/main.config(1,1)-(1,10000001): Unknown identifier " + std::string(200, 'x') + "..."},
        HostileCase{"aLongTypeName",
                    {{"main.config", "X" + longName + " a;\n"}},
                    "{dir}/main.config(1,1)-(1,10000002): Unknown type X" + std::string(199, 'x') + "..."}));

// The message of the failure that text ends in ("" when it runs).
std::string failureOf(ConfigFile& config, const std::string& text)
{
    try {
        config.execute(String(text));
        return "";
    } catch (const Exception& e) {
        return e.message().toStdString();
    }
}

// At the bound itself a tree is resolved, evaluated, printed and released
// (the sanitizer build's frames are the larger); one node more fails.
TEST(HostileConfigurationBounds, TreesAtTheDepthLimitEvaluate)
{
    const int terms = ParseTreeObject::depthLimit - 1;
    ConfigFile config;
    config.declare("zoom", 2.0);
    config.declare("name", String());
    EXPECT_EQ(failureOf(config, "zoom = 0.5" + repeated(" - 1", terms) + ";"), "");
    EXPECT_EQ(config.getDouble("zoom"), 0.5 - terms);
    // The type resolves (a pointer has no default, and its text is cut).
    EXPECT_EQ(failureOf(config, "Integer" + repeated("*", terms) + " p;"),
              "No conversion to type Integer" + repeated("*", 193) + "... is available.");
    EXPECT_TRUE(matches(failureOf(config, "zoom = 1" + repeated(" - 1", terms + 1) + ";"), "*: Nested too deeply"));
}

TEST(HostileConfigurationBounds, StringsGrowToTheLimitAndNoFurther)
{
    ConfigFile config;
    config.declare("name", String());
    config.execute(String("name = \"xy\" * 8388608;"));
    EXPECT_EQ(config.getString("name").length(), Value::stringLengthLimit);
    for (const char* text : {"name = name + \"z\";", "name = 16777217 * \"z\";", "name = name * 2;"}) {
        try {
            config.execute(String(text));
            ADD_FAILURE() << text;
        } catch (const Exception& e) {
            EXPECT_TRUE(matches(e.message().toStdString(),
                                "*: String too long: * bytes, more than the 16777216 a "
                                "string can hold."))
                << e.message().toStdString();
        }
    }
}

} // namespace
