#pragma once
// The user's cache folder of every program a test process runs, and of its
// own runs: a folder of the build tree, so that no test reads or writes the
// wisdom of the person running the tests. Set before main(), once per
// process, by whichever test file includes this first.
#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

inline std::string testCacheFolder() { return std::string(TEST_BINARY_DIR) + "/test-cache"; }

inline const bool userCacheInTheBuildTree = [] {
    std::filesystem::create_directories(testCacheFolder() + "/cvdecode");
    return ::setenv("XDG_CACHE_HOME", testCacheFolder().c_str(), 1) == 0;
}();

} // namespace test_support
