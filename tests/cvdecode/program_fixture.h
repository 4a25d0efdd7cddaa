#pragma once
// Whole-program runs of cvdecode (and cvencode) as child processes, each in
// a temporary directory of its own. cvdecode always plans its transforms
// exhaustively, which takes half a minute without wisdom, so every run of
// the tests shares one wisdom file in the build tree: the first test plans
// it, the rest import it (the tests of this folder hold a common lock, so
// they never plan at the same time). It is the user's wisdom of the runs
// too, whose cache folder is in the build tree.
#include "foundation/platform/media_reader.h"
#include "tests/support/child_process.h"
#include "tests/support/file_contents.h"
#include "tests/support/media_fixtures.h"
#include "tests/support/user_cache.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace program_fixture {

using media_fixtures::TemporaryDirectory;

using test_support::Outcome;
using test_support::runIn;
using test_support::shellQuoted;
using test_support::writeText;

inline std::string text(const std::string& path) { return test_support::readText(path); }

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    test_support::writeFile(path, bytes);
}

// The build tree's wisdom, planned by the first test that asks for it.
inline std::string sharedWisdom()
{
    static const std::string path = [] {
        const std::string wisdom = test_support::testCacheFolder() + "/cvdecode/wisdom";
        if (!std::filesystem::exists(wisdom)) {
            // A run whose range starts past the end of its input plans,
            // keeps the wisdom and then fails, before any frame.
            const TemporaryDirectory directory;
            test_support::writeFile(directory.file("short.ntsc"), std::vector<unsigned char>(2000, 60));
            writeText(directory.file("plan.config"),
                      "inputNTSC = \"short.ntsc\"; firstField = 1000; fftWisdom = \"" + wisdom + "\";\n");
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
