/*
 * Checks how path texts in the generic and the Windows syntax become FileSystemObject chains, and
 * how these print, compare and hash. Relative texts are mostly resolved against a fixed /base/dir
 * or a root, so the results don't hang on the directory the tests run in; one test asks the
 * process for its current directory on purpose. Failing constructions are turned into their
 * message text and compared as strings.
 */
#include "foundation/exception.h"
#include "foundation/file_system_object.h"
#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

namespace {

const std::string sep(1, FileSystemObject::separator);

// Joins names with the separator of path texts.
std::string joined(std::initializer_list<const char*> names)
{
    // Each name brings its own leading separator, so the result can be appended to another path as
    // it is: "C:" plus joined({"a", "b"}) needs nothing in between.
    std::string s;
    for (const char* n : names)
        s += sep + n;
    return s;
}

std::string failureOf(const String& text, const FileSystemObject& relativeTo, bool windows)
{
    return messageOf([&] { FileSystemObject(text, relativeTo, windows); });
}

FileSystemObject generic(const char* text) { return FileSystemObject(String(text), RootDirectory::instance()); }

// A directory D = /base/dir to resolve relative paths against.
FileSystemObject baseDirectory() { return generic("/base/dir"); }

} // namespace

TEST(Path, TableOfCasesInBothSyntaxes)
{
    // A root is its own parent and has an empty name, so the rows for roots repeat the path as the
    // parent, as "z:\" does with "Z:" twice.
    struct Case
    {
        const char* text;
        bool windows;
        std::string path; // the text of the result
        std::string parent; // the text of its parent
        std::string name;
    };
    const std::string d = joined({"base", "dir"});
    // In "a/./b/../c" the dot adds nothing and ".." drops b, which leaves a and c below the base;
    // ".." at a root stays there, so "/../../x" is just x. The same text can differ by syntax:
    // "c:/Dir" is two names below the base in the generic one and a directory on drive C in the
    // Windows one.
    const Case cases[] = {
        // Generic (native on Linux) syntax.
        {"/home/a/clip.ntsc", false, "/home/a/clip.ntsc", "/home/a", "clip.ntsc"},
        {"a/./b/../c", false, d + joined({"a", "c"}), d + joined({"a"}), "c"},
        {"/", false, "", "", ""},
        {"///x//y/", false, joined({"x", "y"}), joined({"x"}), "y"},
        {"..", false, joined({"base"}), "", "base"},
        {"/../../x", false, joined({"x"}), "", "x"},
        {".", false, d, joined({"base"}), "dir"},
        {"back\\slash", false, d + sep + "back\\slash", d, "back\\slash"},
        {"c:/Dir", false, d + joined({"c:", "Dir"}), d + joined({"c:"}), "Dir"},
        {"why?", false, d + joined({"why?"}), d, "why?"},
        {"trailing.", false, d + joined({"trailing."}), d, "trailing."},
        {"space ", false, d + joined({"space "}), d, "space "},
        {"new\nline", false, d + sep + "new\nline", d, "new\nline"},
        {"\xE9t\xE9", false, d + sep + "\xE9t\xE9", d, "\xE9t\xE9"}, // not UTF-8: bytes as they are
        // Windows syntax.
        {"c:/Dir/", true, "C:" + joined({"Dir"}), "C:", "Dir"},
        {"C:\\a\\b", true, "C:" + joined({"a", "b"}), "C:" + joined({"a"}), "b"},
        {"z:\\", true, "Z:", "Z:", ""},
        {"\\\\srv\\share\\f", true, sep + sep + "srv" + sep + "share" + sep + "f", sep + sep + "srv" + sep + "share",
         "f"},
        {"//srv//share//", true, sep + sep + "srv" + sep + "share", sep + sep + "srv" + sep + "share", ""},
        {"\\", true, "", "", ""},
        {"\\x", true, joined({"x"}), "", "x"},
        {"a\\.\\b\\..\\c", true, d + joined({"a", "c"}), d + joined({"a"}), "c"},
        {"bar|name", true, d + joined({"bar|name"}), d, "bar|name"},
        {"caf\xC3\xA9", true, d + joined({"caf\xC3\xA9"}), d, "caf\xC3\xA9"},
    };
    for (const Case& c : cases) {
        const FileSystemObject p(String(std::string_view(c.text)), baseDirectory(), c.windows);
        EXPECT_EQ(p.path().toStdString(), c.path) << c.text;
        EXPECT_EQ(p.parent().path().toStdString(), c.parent) << c.text;
        EXPECT_EQ(p.name().toStdString(), c.name) << c.text;
        // A second parse gives an equal object with an equal hash.
        const FileSystemObject again(String(std::string_view(c.text)), baseDirectory(), c.windows);
        // Each parse gets a newly built base directory, so equality can't rest on the two sharing
        // one base object.
        EXPECT_TRUE(p == again) << c.text;
        EXPECT_EQ(p.hash(), again.hash()) << c.text;
    }
}

TEST(Path, InvalidPaths)
{
    struct Case
    {
        const char* text;
        bool windows;
    };
    // Empty text fails in both syntaxes. The other rows are Windows only: "why?" and "space " are
    // valid generic names in the table above. The row "a\b.\c" shows that a trailing dot is
    // refused in a middle name too, not just in the last.
    const Case cases[] = {
        {"", false},        {"", true},          {"why?", true},       {"dot.", true}, {"space ", true},
        {"a\\b.\\c", true}, {"tab\there", true}, {"\\\\server", true}, {"a\"b", true}, {"a*b", true},
        {"ab:c", true},     {"a<b", true},       {"a>b", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(String(std::string_view(c.text)), baseDirectory(), c.windows), "Invalid path") << c.text;
    // The array has no terminator and holds a NUL in the middle, so the length 3 must be passed;
    // read as a C string the text would end after "a".
    const char withNul[] = {'a', 0, 'b'};
    EXPECT_EQ(failureOf(String(withNul, 3), baseDirectory(), false), "Invalid path");
    // Invalid UTF-8 fails in the Windows syntax, which needs code points.
    EXPECT_NE(failureOf(String("\xE9t\xE9"), baseDirectory(), true).find("Expected 0x80..0xBF"), std::string::npos);
}

TEST(Path, RootsAndTheirIdentities)
{
    const FileSystemObject root = RootDirectory::instance();
    EXPECT_TRUE(root.isRoot());
    EXPECT_TRUE(root.parent() == root);
    // Comparing bodies tests identity, which is stricter than ==: parsing "/" must yield the very
    // body of the singleton.
    EXPECT_EQ(root.body(), generic("/").body());
    EXPECT_TRUE(root.name().empty());

    const FileSystemObject c = DriveRootDirectory::instance(2);
    EXPECT_EQ(c.path(), String("C:"));
    EXPECT_EQ(c.body(), FileSystemObject(String("c:/"), root, true).body());
    EXPECT_TRUE(c.parent() == c);
    EXPECT_FALSE(c == DriveRootDirectory::instance(3));
    EXPECT_FALSE(c == root);

    // UNC roots are built separately for each use, so here equality and hash have to follow from
    // the server and share names.
    const UNCRootDirectory unc(String("srv"), String("share"));
    EXPECT_TRUE(unc.isRoot());
    EXPECT_TRUE(unc.parent() == unc);
    EXPECT_TRUE(unc == UNCRootDirectory(String("srv"), String("share")));
    EXPECT_EQ(unc.hash(), UNCRootDirectory(String("srv"), String("share")).hash());
    EXPECT_FALSE(unc == UNCRootDirectory(String("srv"), String("other")));

    // ../x relative to a drive root stays in the drive root.
    const FileSystemObject x(String("../x"), c, false);
    EXPECT_TRUE(x.parent() == c);
    EXPECT_EQ(x.path(), String("C:") + String(std::string_view(sep)) + "x");
}

TEST(Path, EqualityComparesParentsAndBytes)
{
    EXPECT_TRUE(generic("/a/b") == generic("/a//b/"));
    EXPECT_FALSE(generic("/a/b") == generic("/a/B")); // letter case counts
    EXPECT_FALSE(generic("/a/b") == generic("/c/b"));
    EXPECT_NE(generic("/a/b").hash(), generic("/a/B").hash());
    EXPECT_FALSE(generic("/a") == FileSystemObject());
    const FileSystemObject c = DriveRootDirectory::instance(2);
    // Both objects are named "a" and differ only in the root above them.
    EXPECT_FALSE(generic("/a") == c.child(String("a")));
}

TEST(Path, NullAndConsoleObjects)
{
    const FileSystemObject none;
    EXPECT_EQ(none.path(), String("(unknown path)"));
    EXPECT_FALSE(none.isRoot());
    // A null object can still be given a child; its placeholder text then stands where the
    // parent's path would.
    EXPECT_EQ(none.child(String("x")).path(), String("(unknown path)") + String(std::string_view(sep)) + "x");
    const Console console;
    EXPECT_EQ(console.path(), String("(console)"));
    EXPECT_EQ(console.name(), String("(console)"));
    EXPECT_FALSE(console.isRoot());
    EXPECT_TRUE(console.parent() == RootDirectory::instance());
}

TEST(Path, CurrentDirectoryIsReadOnce)
{
    char buffer[4096];
    ASSERT_NE(::getcwd(buffer, sizeof buffer), nullptr);
    const FileSystemObject current = currentDirectory();
    // The root's path text is empty, so a run started in "/" has to expect "" and not what getcwd
    // returned.
    EXPECT_EQ(current.path().toStdString(), std::string(buffer) == "/" ? "" : std::string(buffer));
    EXPECT_TRUE(FileSystemObject(String("clip.ntsc")).parent() == current);
    // The same body from a second call shows that the object is kept and not built anew.
    EXPECT_EQ(currentDirectory().body(), current.body());
}

TEST(Path, DriveRelativePathsNeedADriveCurrentDirectory)
{
    // Linux has no per-drive current directory.
    EXPECT_EQ(failureOf(String("c:name"), baseDirectory(), true),
              "Setting current directory : No such file or directory");
}

TEST(Path, WindowsTextIsUtf16)
{
    const Array<char16_t> text = FileSystemObject(String("C:\\caf\xC3\xA9"), baseDirectory(), true).windowsText();
    // The string is built from the bare pointer, which relies on a terminating zero in the array.
    // The two UTF-8 bytes C3 A9 must arrive as the single unit 00E9.
    EXPECT_EQ(std::u16string(text.data()), u"C:" + std::u16string(1, static_cast<char16_t>(sep[0])) + u"caf\u00E9");
}
