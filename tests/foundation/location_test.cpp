/*
 * Checks how Location and Span print themselves and how they prefix the messages of the errors
 * they raise.
 */
#include "foundation/file_system_object.h"
#include "foundation/location.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

namespace {

FileSystemObject file(const char* text) { return FileSystemObject(String(text), RootDirectory::instance()); }

} // namespace
TEST(Location, TextAndRaisingForms)
{
    EXPECT_EQ(Location(FileSystemObject(), 3, 9).toString(), String("(unknown path)(3,9)"));
    // The fourth argument is the offset. It shows up only through throwErrorWithOffset, as eight
    // hexadecimal digits, and is absent from the plain text.
    const Location at(file("/cfg/a.config"), 3, 14, 0x2A);
    EXPECT_EQ(at.toString(), String("/cfg/a.config(3,14)"));
    EXPECT_EQ(messageOf([&] { at.throwError("Expected expression"); }), "/cfg/a.config(3,14): Expected expression");
    EXPECT_EQ(messageOf([&] { at.throwErrorWithOffset("Overlong encoding"); }),
              "/cfg/a.config(3,14): Overlong encoding(offset 0x0000002A)");
}

TEST(Span, TextRaisingAndJoin)
{
    const FileSystemObject f = file("/cfg/a.config");
    const Span a(f, 3, 1, 3, 9);
    EXPECT_EQ(a.toString(), String("/cfg/a.config(3,1)-(3,9)"));
    EXPECT_EQ(messageOf([&] { a.throwError("LValue required"); }), "/cfg/a.config(3,1)-(3,9): LValue required");
    // An empty span puts no prefix before the message and is neutral on either side of +.
    const Span empty;
    EXPECT_TRUE(empty.empty());
    EXPECT_EQ(messageOf([&] { empty.throwError("LValue required"); }), "LValue required");
    EXPECT_EQ(empty + a, a);
    EXPECT_EQ(a + empty, a);
    // This span has no file, so the sum must take the file and the start (3,1) from the first span
    // and the end (6,4) from this one.
    const Span b(FileSystemObject(), 5, 2, 6, 4);
    EXPECT_EQ(a + b, Span(f, 3, 1, 6, 4));
    EXPECT_EQ(Span(FileSystemObject(), 1, 2, 3, 4).toString(), String("(unknown path)(1,2)-(3,4)"));
}
