#include "foundation/platform/replacing_file.h"

#include "foundation/exception.h"
#include "tests/support/temporary_directory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using test_support::TemporaryDirectory;

namespace {

String text(const std::string& s)
{
    return String(std::string_view(s));
}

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
        EXPECT_EQ(name.string().rfind(".clip.ntsc-", 0), 0u) << name;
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
