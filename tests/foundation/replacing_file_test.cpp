#include "foundation/platform/replacing_file.h"

#include "foundation/exception.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using test_support::TemporaryDirectory;

namespace {

String text(const std::string& s) { return String(std::string_view(s)); }

std::string contents(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> namesIn(const TemporaryDirectory& dir)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string failureOf(const std::string& path)
{
    try {
        ReplacingFile file(text(path));
    } catch (const Exception& e) {
        return e.message().toStdString();
    }
    return "no failure";
}

} // namespace

// Until commit() the old file stays as it was and the new data waits in a
// hidden file beside it that ends in the same extension; commit() puts it in
// place and leaves nothing else behind.
TEST(ReplacingFile, NewDataAppearsWholeOnCommit)
{
    TemporaryDirectory dir;
    const std::string path = dir.file("clip.ntsc.avi");
    std::ofstream(path) << "old";
    for (bool sync : {false, true}) {
        ReplacingFile file(text(path));
        const std::string temporary = file.temporaryPath().toStdString();
        const std::filesystem::path name = std::filesystem::path(temporary).filename();
        EXPECT_EQ(std::filesystem::path(temporary).parent_path(), dir.path());
        EXPECT_EQ(name.string().rfind(".clip.ntsc-" + std::to_string(::getpid()) + "-", 0), 0u) << name;
        EXPECT_EQ(name.extension(), ".avi");
        EXPECT_FALSE(file.inPlace());
        std::ofstream(temporary) << (sync ? "synced" : "new");
        EXPECT_EQ(contents(path), sync ? "new" : "old");
        file.commit(sync);
        EXPECT_EQ(contents(path), sync ? "synced" : "new");
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"clip.ntsc.avi"});
    }
}

TEST(ReplacingFile, AbandonedDataLeavesTheOldFile)
{
    TemporaryDirectory dir;
    const std::string path = dir.file("wisdom");
    std::ofstream(path) << "old";
    {
        ReplacingFile destroyed(text(path));
        std::ofstream(destroyed.temporaryPath().toStdString()) << "lost";
        EXPECT_EQ(std::filesystem::path(destroyed.temporaryPath().toStdString()).extension(), "");
    }
    ReplacingFile abandoned(text(path));
    abandoned.abandon();
    abandoned.commit(); // settled already
    EXPECT_EQ(contents(path), "old");
    EXPECT_EQ(namesIn(dir), std::vector<std::string>{"wisdom"});
}

// Two writers of one output at once: each has its own temporary file, and
// the output is the whole of whichever commits last.
TEST(ReplacingFile, ConcurrentWritersNeverMix)
{
    TemporaryDirectory dir;
    const std::string path = dir.file("out.avi");
    ReplacingFile first(text(path));
    ReplacingFile second(text(path));
    EXPECT_NE(first.temporaryPath().toStdString(), second.temporaryPath().toStdString());
    std::ofstream(first.temporaryPath().toStdString()) << "first, longer";
    std::ofstream(second.temporaryPath().toStdString()) << "second";
    second.commit();
    first.commit();
    EXPECT_EQ(contents(path), "first, longer");
}

// A device is written where it is, never replaced; a link keeps pointing at
// the file, which is replaced.
TEST(ReplacingFile, DevicesInPlaceAndLinksFollowed)
{
    ReplacingFile device(text("/dev/null"));
    EXPECT_TRUE(device.inPlace());
    EXPECT_EQ(device.temporaryPath().toStdString(), "/dev/null");
    device.commit();
    EXPECT_TRUE(std::filesystem::is_character_file("/dev/null"));

    TemporaryDirectory dir;
    std::filesystem::create_directory(dir.file("data"));
    std::ofstream(dir.file("data/real.avi")) << "old";
    std::filesystem::create_symlink("data/real.avi", dir.file("link.avi"));
    ReplacingFile linked(text(dir.file("link.avi")));
    EXPECT_EQ(std::filesystem::path(linked.temporaryPath().toStdString()).parent_path(),
              std::filesystem::canonical(dir.file("data")));
    std::ofstream(linked.temporaryPath().toStdString()) << "new";
    linked.commit();
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("link.avi")));
    EXPECT_EQ(contents(dir.file("data/real.avi")), "new");
}

TEST(ReplacingFile, FailuresNameThePath)
{
    TemporaryDirectory dir;
    EXPECT_EQ(failureOf(dir.file("missing/out.avi")),
              "Opening file " + dir.file("missing/out.avi") + " : No such file or directory");
    EXPECT_EQ(failureOf(dir.path().string()), "Opening file " + dir.path().string() + " : Is a directory");
    try {
        ReplacingFile file(text(dir.file("missing/out.avi")), text("File open error : out.avi"));
        FAIL() << "created a file in a missing folder";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(), "File open error : out.avi : No such file or directory");
    }
}

// The temporary name of the longest name a folder takes is no longer: its
// stem is shortened, its extension kept.
TEST(ReplacingFile, TemporaryNameFitsWhereTheNameFits)
{
    TemporaryDirectory dir;
    const std::string name = std::string(251, 'n') + ".avi";
    ReplacingFile file(text(dir.file(name)));
    const std::string temporary = std::filesystem::path(file.temporaryPath().toStdString()).filename().string();
    EXPECT_LE(temporary.size(), 255u);
    EXPECT_EQ(std::filesystem::path(temporary).extension(), ".avi");
    EXPECT_TRUE(std::filesystem::exists(file.temporaryPath().toStdString()));
}

// The temporary files that ended runs left are removed by the next file of
// the same name; one whose process lives, or whose lock is held (a process
// that another process id space numbers), stays, and so do other names.
TEST(ReplacingFile, RemovesTheTemporaryFilesOfEndedRuns)
{
    TemporaryDirectory dir;
    // Above any process id Linux gives out.
    const std::string ended = dir.file(".out-2147483646-AbCd.avi");
    const std::string locked = dir.file(".out-2147483645-AbCd.avi");
    const std::string live = dir.file(".out-" + std::to_string(::getpid()) + "-AbCd.avi");
    const std::string other = dir.file(".other-2147483646-AbCd.avi");
    for (const std::string& path : {ended, locked, live, other})
        std::ofstream(path) << "left";
    const int holder = ::open(locked.c_str(), O_RDONLY);
    ASSERT_EQ(::flock(holder, LOCK_EX), 0);
    {
        ReplacingFile file(text(dir.file("out.avi")));
        EXPECT_FALSE(std::filesystem::exists(ended));
        EXPECT_TRUE(std::filesystem::exists(locked));
        EXPECT_TRUE(std::filesystem::exists(live));
        EXPECT_TRUE(std::filesystem::exists(other));
        // Its own temporary file is locked while it lives.
        const int probe = ::open(file.temporaryPath().toStdString().c_str(), O_RDONLY);
        EXPECT_NE(::flock(probe, LOCK_EX | LOCK_NB), 0);
        ::close(probe);
    }
    ::close(holder);
}

// Paths that name no file to write: a folder by its trailing "/", a link
// that leads nowhere or in a loop.
TEST(ReplacingFile, RefusesPathsThatNameNoFile)
{
    TemporaryDirectory dir;
    std::filesystem::create_symlink("nowhere.avi", dir.file("gone.avi"));
    std::filesystem::create_symlink("loop.avi", dir.file("loop.avi"));
    EXPECT_EQ(failureOf(dir.file("sub/")), "Opening file " + dir.file("sub/") + " : Is a directory");
    EXPECT_EQ(failureOf(dir.file("gone.avi")),
              "Opening file " + dir.file("gone.avi") + " : the symbolic link leads to no file");
    EXPECT_EQ(failureOf(dir.file("loop.avi")),
              "Opening file " + dir.file("loop.avi") + " : Too many levels of symbolic links");
    EXPECT_TRUE(std::filesystem::is_symlink(dir.file("gone.avi")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("nowhere.avi")));
    EXPECT_FALSE(std::filesystem::exists(dir.file("sub")));
}
