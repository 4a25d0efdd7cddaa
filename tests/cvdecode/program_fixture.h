#pragma once
// Whole-program runs of cvdecode (and cvencode) as child processes, each in
// a temporary directory of its own. cvdecode always plans its transforms
// exhaustively, which takes half a minute without wisdom, so every run of
// the tests shares one wisdom file in the build tree: the first test plans
// it, the rest import it (the tests of this folder hold a common lock, so
// they never plan at the same time).
#include "foundation/platform/media_reader.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace program_fixture {

using media_fixtures::TemporaryDirectory;

struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

inline std::string text(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

inline void writeText(const std::string& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string shellQuoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

// Runs a program in `directory` with the given (already quoted) arguments.
inline Outcome runIn(const std::string& directory, const char* program, const std::string& arguments)
{
    const std::string command = "cd " + shellQuoted(directory) + " && " + shellQuoted(program) + " " + arguments +
                                " >.stdout 2>.stderr; echo $? >.status";
    std::system(command.c_str());
    const std::string base = directory + "/";
    Outcome outcome{std::stoi(text(base + ".status")), text(base + ".stdout"), text(base + ".stderr")};
    for (const char* name : {".stdout", ".stderr", ".status"})
        std::filesystem::remove(base + name);
    return outcome;
}

// The build tree's wisdom, planned by the first test that asks for it.
inline std::string sharedWisdom()
{
    static const std::string path = [] {
        const std::string wisdom = std::string(TEST_BINARY_DIR) + "/cvdecode-test-wisdom";
        if (!std::filesystem::exists(wisdom)) {
            // A run that fails on its input still plans and keeps the wisdom.
            const TemporaryDirectory directory;
            writeText(directory.file("plan.config"), "fftWisdom = \"" + wisdom + "\";\n");
            runIn(directory.file(""), CVDECODE_PATH, "plan.config");
        }
        return wisdom;
    }();
    return path;
}

// The fftWisdom statement that makes a configuration use the shared wisdom.
inline std::string sharedWisdomStatement() { return "fftWisdom = \"" + sharedWisdom() + "\";\n"; }

// Bytes of the AVI file's first video stream header, for the frame rate.
struct StreamRate
{
    std::uint32_t scale = 0;
    std::uint32_t rate = 0;
};

inline StreamRate streamRate(const std::string& aviPath)
{
    const std::string bytes = text(aviPath);
    const std::size_t strh = bytes.find("strh");
    StreamRate r;
    if (strh == std::string::npos || strh + 32 > bytes.size())
        return r;
    // After the chunk header (id, size): type, handler, flags, priority and
    // language, initial frames, then dwScale and dwRate.
    const auto word = [&](std::size_t at) {
        std::uint32_t v = 0;
        for (int i = 3; i >= 0; --i)
            v = v << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return v;
    };
    r.scale = word(strh + 8 + 20);
    r.rate = word(strh + 8 + 24);
    return r;
}

} // namespace program_fixture
