#include "foundation/character_source.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Reads until the end or the first error and returns the error's message.
std::string failureOf(const String& text)
{
    return messageOf([&] {
        CharacterSource s(text);
        while (s.get() >= 0) {}
    });
}

} // namespace

TEST(CharacterSource, DecodingErrorsCarryTheirExactTexts)
{
    struct Case
    {
        String text;
        const char* message;
    };
    // The offset counts the bytes examined, including the offending one: E2 82 41 fails at 3
    // because 0x41 was looked at, while a lone C3 fails at 1 because nothing follows it.
    const Case cases[] = {
        {bytes({0xC0, 0x80}), "(unknown path)(0,0): Overlong encoding(offset 0x00000002)"},
        {bytes({0xE0, 0x9F, 0xBF}), "(unknown path)(0,0): Overlong encoding(offset 0x00000003)"},
        {bytes({0xF0, 0x8F, 0xBF, 0xBF}), "(unknown path)(0,0): Overlong encoding(offset 0x00000004)"},
        {bytes({0xED, 0xA0, 0x80}), "(unknown path)(0,0): Unexpected surrogate(offset 0x00000003)"},
        {bytes({0xF4, 0x90, 0x80, 0x80}), "(unknown path)(0,0): Code point too high(offset 0x00000004)"},
        {bytes({0x80}), "(unknown path)(0,0): Expected 0x00..0x7F or 0xC0..0xF7, found 0x80(offset 0x00000001)"},
        {bytes({0xF8}), "(unknown path)(0,0): Expected 0x00..0x7F or 0xC0..0xF7, found 0xF8(offset 0x00000001)"},
        {bytes({0xC3}), "(unknown path)(0,0): Expected 0x80..0xBF, found end of string(offset 0x00000001)"},
        {bytes({0xE2, 0x82, 0x41}), "(unknown path)(0,0): Expected 0x80..0xBF, found 0x41(offset 0x00000003)"},
        // The position is the one before the code point; the offset the one reached.
        {bytes({'a', 'b', 0xC3, 0x28}), "(unknown path)(0,2): Expected 0x80..0xBF, found 0x28(offset 0x00000004)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(failureOf(c.text), c.message);
}

TEST(CharacterSource, AFailedStepLeavesTheSourceUnchanged)
{
    CharacterSource s(bytes({'a', 0xC3}));
    EXPECT_EQ(s.get(), 'a');
    const CharacterSource before = s;
    EXPECT_THROW(s.get(), Exception);
    // The failing call had already looked at C3, yet the offset is still 1, so a caller may catch
    // the error and carry on from a known place.
    EXPECT_EQ(s.offset(), 1);
    EXPECT_EQ(s.location().column(), 1);
    EXPECT_EQ(before.offset(), 1);
}

TEST(CharacterSource, DecodesEveryLength)
{
    // Sequences of 1, 2, 3 and 4 bytes, 10 bytes in all for four code points. C3 A9 gives 3 * 64 +
    // 0x29 = 0xE9.
    CharacterSource s(bytes({'A', 0xC3, 0xA9, 0xE2, 0x82, 0xAC, 0xF0, 0x9F, 0x98, 0x80}));
    EXPECT_EQ(s.get(), 0x41);
    EXPECT_EQ(s.get(), 0xE9);
    EXPECT_EQ(s.get(), 0x20AC);
    EXPECT_EQ(s.get(), 0x1F600);
    EXPECT_EQ(s.location().column(), 4); // columns count code points
    EXPECT_EQ(s.offset(), 10);
    EXPECT_EQ(s.get(), -1);
    // Reading at the end can be repeated and moves nothing.
    EXPECT_EQ(s.get(), -1);
    EXPECT_EQ(s.offset(), 10);
}

TEST(CharacterSource, EveryLineEndReadsAsOneLineFeed)
{
    CharacterSource s(String("a\r\nb"), FileSystemObject());
    EXPECT_EQ(s.get(), 'a');
    EXPECT_EQ(s.get(), 0x0A);
    EXPECT_EQ(s.location().line(), 2);
    EXPECT_EQ(s.location().column(), 1);
    EXPECT_EQ(s.get(), 'b');
    EXPECT_EQ(s.get(), -1);

    // LF, CR, CR LF and LF CR are one line end each; LF LF is two.
    CharacterSource t(String("1\n2\r3\r\n4\n\r5\n\n6"), FileSystemObject());
    std::string read;
    for (int c = t.get(); c >= 0; c = t.get())
        read += static_cast<char>(c);
    EXPECT_EQ(read, "1\n2\n3\n4\n5\n\n6");
    EXPECT_EQ(t.location().line(), 7);
    EXPECT_EQ(t.location().column(), 2);
}

TEST(CharacterSource, GetExtendsASpanOverTheCodePointsRead)
{
    CharacterSource s(String("ab\ncd"), FileSystemObject());
    Span span;
    s.get(span);
    // An empty span takes the start of the first code point read; its end is the position after
    // it.
    EXPECT_EQ(span, Span(FileSystemObject(), 1, 1, 1, 2));
    s.get(span);
    s.get(span);
    s.get(span);
    EXPECT_EQ(span, Span(FileSystemObject(), 1, 1, 2, 2));
    Span unchanged = span;
    s.get(unchanged);
    s.get(unchanged); // at the end: nothing read
    EXPECT_EQ(unchanged, Span(FileSystemObject(), 1, 1, 2, 3));
}

TEST(CharacterSource, CopiesLookAheadAndShareTheText)
{
    CharacterSource s(String("a shared text, long enough for a body"));
    CharacterSource ahead = s;
    ahead.get();
    ahead.get();
    EXPECT_EQ(s.offset(), 0);
    EXPECT_EQ(ahead.text().data(), s.text().data());
    s = ahead;
    // Assignment takes over the position as well: two code points were read ahead, so the next is
    // the s of "shared".
    EXPECT_EQ(s.get(), 's');
}
