#pragma once
// A directory of its own for one test, made empty under the system's
// temporary directory and removed with everything in it at the end.
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace test_support {

class TemporaryDirectory
{
public:
    TemporaryDirectory()
    {
        // Tests run in parallel processes, so a name already taken is
        // passed over rather than shared.
        std::random_device random;
        const auto base = std::filesystem::temp_directory_path();
        for (;;) {
            _path = base / ("cv-test-" + std::to_string(random()) + std::to_string(random()));
            if (std::filesystem::create_directory(_path))
                break;
        }
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return _path; }
    // The path of `name` in the directory; "" gives the directory itself
    // with a trailing separator.
    std::string file(const std::string& name) const { return (_path / name).string(); }

private:
    std::filesystem::path _path;
};

} // namespace test_support
