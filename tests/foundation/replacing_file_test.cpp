#include "foundation/platform/replacing_file.h"

#include "foundation/exception.h"
#include "foundation/platform/interruption.h"
#include "foundation/stream.h"
#include "tests/support/file_contents.h"
#include "tests/support/media_fixtures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <string>
#include <sys/stat.h>

namespace {

using media_fixtures::TemporaryDirectory;

void write(const ReplacingFile& file, const std::string& text)
{
    Stream::wrap(file.descriptor(), file.target(), false).write(String(std::string_view(text)));
}

std::vector<std::string> namesIn(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Until it is put in place the old file stays as it was; then the new one
// is there whole and nothing else is left in the folder.
TEST(ReplacingFile, TakesTheFinalNameOnlyWhenPutInPlace)
{
    const TemporaryDirectory directory;
    const std::string target = directory.file("out.avi");
    test_support::writeText(target, "old");
    {
        ReplacingFile file{FileSystemObject(String(target))};
        write(file, "new contents");
        EXPECT_EQ(test_support::readText(target), "old");
        EXPECT_EQ(file.temporary().name().toStdString().rfind(".out.", 0), 0u);
        EXPECT_EQ(std::filesystem::path(file.temporary().path().toStdString()).extension(), ".avi");
        file.putInPlace();
    }
    EXPECT_EQ(test_support::readText(target), "new contents");
    EXPECT_EQ(namesIn(directory.file("")), std::vector<std::string>{"out.avi"});
    struct stat status;
    ASSERT_EQ(::stat(target.c_str(), &status), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(status.st_mode & 0777, 0666 & ~mask);
}

TEST(ReplacingFile, AFileNeverPutInPlaceLeavesNothing)
{
    const TemporaryDirectory directory;
    {
        ReplacingFile file{FileSystemObject(String(directory.file("out.ntsc")))};
        write(file, "part");
    }
    EXPECT_TRUE(std::filesystem::is_empty(directory.file("")));
}

// Of two writers of one name, the last to finish wins whole.
TEST(ReplacingFile, TwoWritersNeverMix)
{
    const TemporaryDirectory directory;
    const FileSystemObject target(String(directory.file("wisdom")));
    ReplacingFile first(target);
    ReplacingFile second(target);
    write(first, std::string(100000, 'a'));
    write(second, std::string(50000, 'b'));
    write(first, std::string(100000, 'a'));
    second.putInPlace();
    EXPECT_EQ(test_support::readText(directory.file("wisdom")), std::string(50000, 'b'));
    first.putInPlace();
    EXPECT_EQ(test_support::readText(directory.file("wisdom")), std::string(200000, 'a'));
}

// A link is kept and the file it names replaced; a device is written as it
// is; a folder is refused.
TEST(ReplacingFile, FollowsLinksWritesDevicesAndRefusesFolders)
{
    const TemporaryDirectory directory;
    std::filesystem::create_directory(directory.file("real"));
    test_support::writeText(directory.file("real/out"), "old");
    std::filesystem::create_symlink(directory.file("real/out"), directory.file("link"));
    {
        ReplacingFile file{FileSystemObject(String(directory.file("link")))};
        write(file, "new");
        file.putInPlace();
    }
    EXPECT_TRUE(std::filesystem::is_symlink(directory.file("link")));
    EXPECT_EQ(test_support::readText(directory.file("real/out")), "new");

    {
        ReplacingFile null{FileSystemObject(String("/dev/null"))};
        write(null, "discarded");
        null.truncate(0);
        null.putInPlace();
    }
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    try {
        ReplacingFile folder{FileSystemObject(String(directory.file("real")))};
        ADD_FAILURE() << "a folder was opened";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(), "Opening file " + directory.file("real") + " : Is a directory");
    }
}

TEST(Interruption, ARequestIsThrownWithTheShellsStatus)
{
    EXPECT_NO_THROW(Interruption::throwIfRequested());
    for (const auto& [signal, status] : {std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}}) {
        Interruption::request(signal);
        try {
            Interruption::throwIfRequested();
            ADD_FAILURE() << "no exception";
        } catch (const InterruptedException& e) {
            EXPECT_EQ(e.exitStatus(), status);
            EXPECT_EQ(e.message().toStdString(), "Interrupted.");
        }
        Interruption::clear();
    }
}

} // namespace
