/*
 * Exercises String and its number formatters through the three ways the bytes are held: inline, as
 * a pointer to a literal, or in a reference-counted body. Which way is in use shows in
 * storage().valid(), body addresses and referenceCount(), so sharing and copying are checked
 * directly and not just by content. Expected values are mostly made from literals, so one
 * comparison often spans two kinds of storage.
 */
#include "foundation/exception.h"
#include "foundation/string.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The constructor gets only a pointer and reads up to the terminating zero, so a high surrogate at
// the end meets that zero as its partner.
std::string failureOf(const std::u16string& units)
{
    return messageOf([&] { String s(units.c_str()); });
}

} // namespace

TEST(String, EightBytesAreInlineNineNeedABodyOrALiteral)
{
    const String eight(std::string_view("12345678"));
    EXPECT_FALSE(eight.storage().valid());
    const String nine(std::string_view("123456789"));
    EXPECT_TRUE(nine.storage().valid());
    EXPECT_EQ(nine.storage().size(), 9);

    static constexpr char literalText[] = "a literal longer than eight bytes";
    const String literal = literalText;
    EXPECT_FALSE(literal.storage().valid());
    EXPECT_EQ(literal.chars(), literalText); // points at the text, no copy
    EXPECT_EQ(literal.length(), 33);
    const String shortLiteral = "short";
    EXPECT_EQ(shortLiteral.length(), 5);
    EXPECT_EQ(shortLiteral, String(std::string_view("short")));
}

TEST(String, CopiesAndLongSlicesShareTheBody)
{
    String s(std::string_view("a body-backed string of some length"));
    EXPECT_EQ(s.storage().body()->referenceCount(), 1);
    {
        String copy = s;
        String slice = s.slice(2, 20);
        // One reference each for s, copy and the 20-byte slice; the four-byte slice below fits
        // inline and adds none.
        EXPECT_EQ(s.storage().body()->referenceCount(), 3);
        EXPECT_EQ(slice.data(), s.data() + 2);
        EXPECT_EQ(slice, String("body-backed string o"));
        String shortSlice = s.slice(2, 4);
        EXPECT_FALSE(shortSlice.storage().valid());
        EXPECT_EQ(shortSlice, String("body"));
    }
    EXPECT_EQ(s.storage().body()->referenceCount(), 1);
    // Slices are clamped to the string.
    EXPECT_EQ(s.slice(30, 100), String("ength"));
    // The negative start becomes 0 and the count stays 2; an end taken from -5 + 2 would give an
    // empty string.
    EXPECT_EQ(s.slice(-5, 2), String("a "));
    EXPECT_TRUE(s.slice(100, 3).empty());
}

// An append may write behind the prefix inside the shared body, because each string sees just its
// own length. The first stores "tail" there; the second finds the same bytes and only lengthens
// itself. This needs spare capacity: 27 bytes in a body made for 14.
TEST(String, AppendingTheSameBytesToASharedPrefixSharesOneBody)
{
    const String prefix(std::string_view("common prefix "));
    String a = prefix;
    String b = prefix;
    a += "tail";
    b += "tail";
    EXPECT_EQ(a.storage().body(), prefix.storage().body());
    EXPECT_EQ(b.storage().body(), prefix.storage().body());
    EXPECT_EQ(a.data(), b.data());
    EXPECT_EQ(prefix, String("common prefix "));
    // Other bytes copy; the first string keeps its bytes.
    String c = prefix;
    c += "other";
    // The bytes behind the prefix already belong to a, and "other" differs from "tail", so c must
    // move to a body of its own.
    EXPECT_NE(c.storage().body(), prefix.storage().body());
    EXPECT_EQ(c, String("common prefix other"));
    EXPECT_EQ(a, String("common prefix tail"));
    // A partial match followed by more bytes continues in place.
    String d = prefix;
    d += "tail and more";
    EXPECT_EQ(d.storage().body(), prefix.storage().body());
    EXPECT_EQ(a, String("common prefix tail"));
    EXPECT_EQ(d, String("common prefix tail and more"));
}

TEST(String, AppendingGrowsByTheAllocationRule)
{
    String s;
    std::string expected;
    int moves = 0;
    const void* body = nullptr;
    for (int i = 0; i < 5000; ++i) {
        s += "x";
        expected += "x";
        if (s.storage().body() != body) {
            body = s.storage().body();
            ++moves;
        }
    }
    EXPECT_EQ(s.view(), expected);
    // Doubling from 16, for example, reaches 8192 with the tenth body, while growth by a small
    // fixed step would need far more.
    EXPECT_LE(moves, 12); // doubling
    EXPECT_EQ(s.storage().capacity(), AppendableArray<unsigned char>::Body::capacityFor(s.storage().capacity()));
}

TEST(String, LiteralsAndInlineStringsCopyWhenAppendedTo)
{
    const String literal = "a literal longer than eight bytes";
    String s = literal + "!";
    EXPECT_TRUE(s.storage().valid());
    EXPECT_EQ(s, String("a literal longer than eight bytes!"));
    EXPECT_EQ(literal.length(), 33);
    String small = "1234";
    // Source and destination are the same inline bytes: 4 + 4 still fits, while the next doubling
    // to 16 has to move them into a body.
    small += small;
    EXPECT_EQ(small, String("12341234"));
    small += small;
    EXPECT_EQ(small, String("1234123412341234"));
}

TEST(String, EqualityHashAndOrderAreByteWise)
{
    EXPECT_EQ(String("abc"), String(std::string_view("abc")));
    EXPECT_NE(String("abc"), String("abd"));
    EXPECT_NE(String("abc"), String("ab"));
    EXPECT_EQ(String("a longer string here").hash(), String(std::string_view("a longer string here")).hash());
    EXPECT_NE(String("abc").hash(), String("ABC").hash());
    // The hash starts from the type's hash and then takes the bytes, so it is not the plain FNV of
    // the text.
    const std::uint32_t typeStart = fnv::addWord(fnv::basis, typeHash(typeid(String)));
    EXPECT_EQ(String("ab").hash(), fnv::addBytes(typeStart, "ab", 2));
    EXPECT_TRUE(String("abc") < String("abd"));
    EXPECT_TRUE(String("ab") < String("abc"));
}

TEST(String, RepetitionAndConcatenation)
{
    const String s = "ab";
    EXPECT_TRUE(s.repeat(0).empty());
    EXPECT_TRUE(s.repeat(-3).empty());
    EXPECT_EQ(s.repeat(1), s);
    EXPECT_EQ(s * 3, String("ababab"));
    EXPECT_EQ(String("0123456789") * 3, String("012345678901234567890123456789"));
    EXPECT_EQ(String("x") + decimal(5) + "y" + hex(0xAB, 2, false), String("x5yAB"));
    EXPECT_EQ(String("pre") + String("fix"), String("prefix"));
}

TEST(Formatters, DecimalEdgeCases)
{
    struct Case
    {
        std::int32_t value;
        int width;
        const char* text;
    };
    // The width is a minimum that includes the sign: -5 at width 3 gets one zero, -42 at width 1
    // stays whole. The smallest value is a subtraction because 2147483648 does not fit in an int.
    const Case cases[] = {
        {0, 0, "0"},
        {-5, 3, "-05"},
        {-2147483647 - 1, 0, "-2147483648"},
        {2147483647, 0, "2147483647"},
        {42, 5, "00042"},
        {-42, 1, "-42"},
        {7, -2, "7"},
        {1234567, 12, "000001234567"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String(decimal(c.value, c.width)).toStdString(), c.text) << c.value << " width " << c.width;
}

// Here the digit count is exact, unlike decimal's width: extra high digits are dropped, and the
// prefix is not counted.
TEST(Formatters, HexadecimalEdgeCases)
{
    EXPECT_EQ(String(hex(0xC3, 2, true)), String("0xC3"));
    EXPECT_EQ(String(hex(0x12345, 4, false)), String("2345")); // the highest digit is lost
    EXPECT_EQ(String(hex(0, 8, true)), String("0x00000000"));
    EXPECT_EQ(String(hex(0xDEADBEEF, 8, true)), String("0xDEADBEEF"));
    EXPECT_EQ(String(hex(0xF, 10, false)), String("000000000F")); // digits beyond 32 bits are 0
    EXPECT_EQ(String(hex(0xF, 0, true)), String("0x"));
    String grown = "value ";
    grown += hex(0xabc, 3, false);
    EXPECT_EQ(grown, String("value ABC"));
}

TEST(Utf8, EncodesCodePointsByLength)
{
    struct Case
    {
        std::uint32_t c;
        String encoded;
    };
    // Values around the limits where the encoding grows longer. 0xE9 splits into 00011 and 101001,
    // giving 0xC0 | 0x03 = 0xC3 and 0x80 | 0x29 = 0xA9.
    const Case cases[] = {
        {0x41, bytes({0x41})},
        {0x7F, bytes({0x7F})},
        {0x80, bytes({0xC2, 0x80})},
        {0xE9, bytes({0xC3, 0xA9})},
        {0x7FF, bytes({0xDF, 0xBF})},
        {0x800, bytes({0xE0, 0xA0, 0x80})},
        {0xFFFF, bytes({0xEF, 0xBF, 0xBF})},
        {0x1F600, bytes({0xF0, 0x9F, 0x98, 0x80})},
        {0x10FFFF, bytes({0xF4, 0x8F, 0xBF, 0xBF})},
    };
    for (const Case& c : cases)
        EXPECT_EQ(String::codePoint(c.c), c.encoded) << c.c;
}

TEST(Utf16, ConvertsBothWays)
{
    const char16_t smiley[] = {0xD83D, 0xDE00, 0};
    EXPECT_EQ(String(smiley), bytes({0xF0, 0x9F, 0x98, 0x80}));
    const String text = String("caf") + String::codePoint(0xE9) + String::codePoint(0x1F600) + "\r\n";
    Array<char16_t> units = text.toUtf16();
    const std::u16string expected = u"caf\u00E9\U0001F600\r\n";
    // Eight units (the smiley takes two) and the terminating zero, which the checks below rely on.
    ASSERT_EQ(units.count(), static_cast<int>(expected.size()) + 1);
    EXPECT_EQ(std::u16string(units.data()), expected);
    EXPECT_EQ(units[units.count() - 1], 0);
    EXPECT_EQ(String(units.data()), text); // line ends are kept exactly
    EXPECT_EQ(String().toUtf16().count(), 1);
    EXPECT_TRUE(String(u"").empty());
}

TEST(Utf16, InvalidSurrogatesFailWithTheirOffsets)
{
    // Offsets count 16-bit units. A high surrogate without a partner is reported at the unit after
    // it, a stray low one at its own place.
    EXPECT_EQ(failureOf(u"\xD800\x0041"), "String offset 0x00000001: expected 0xDC00..0xDFFF, found 0x0041");
    EXPECT_EQ(failureOf(u"\xDC00"),
              "String offset 0x00000000: expected 0x0000..0xDBFF or 0xE000..0xFFFF, found 0xDC00");
    EXPECT_EQ(failureOf(u"ab\xD800"), "String offset 0x00000003: expected 0xDC00..0xDFFF, found 0x0000");
    EXPECT_EQ(failureOf(u"\xD83D\xDE00\xDFFF"),
              "String offset 0x00000002: expected 0x0000..0xDBFF or 0xE000..0xFFFF, found 0xDFFF");
}

TEST(Utf16, InvalidUtf8FailsWithTheDecodingError)
{
    try {
        // 0xC3 opens a two-byte sequence at offset 1, so the error is at offset 2, where the text
        // ends.
        bytes({'a', 0xC3}).toUtf16();
        FAIL() << "no failure";
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(),
                  String("(unknown path)(0,1): Expected 0x80..0xBF, found end of string(offset 0x00000002)"));
    }
}

TEST(String, ConvertsToAndFromStandardTexts)
{
    // A pointer, not an array, so the constructor has no sign that the text lasts and must copy
    // it.
    const char* text = "a text that is not a literal";
    const String s(text);
    EXPECT_NE(s.chars(), text); // copied
    EXPECT_EQ(s.toStdString(), text);
    EXPECT_EQ(s.view().size(), 28u);
    EXPECT_EQ(s[2], 't');
    std::string joined;
    for (unsigned char c : String("abc"))
        joined += static_cast<char>(c);
    EXPECT_EQ(joined, "abc");
    String filled = String::allocate(12);
    EXPECT_EQ(filled.length(), 12);
    EXPECT_EQ(filled[11], 0);
    filled.writableData()[0] = 'z';
    EXPECT_EQ(filled[0], 'z');
}

TEST(String, SlicesAndCopiesOutliveTheStringTheyCameFrom)
{
    String slice, copy;
    // Holds no reference: it may be followed only while slice or copy keeps the body alive.
    const AppendableArray<unsigned char>::Body* body;
    {
        String s(std::string_view("a string that will go out of scope first"));
        body = s.storage().body();
        slice = s.slice(2, 20);
        copy = s;
        s = String(); // releases its reference
    }
    EXPECT_EQ(slice, String("string that will go "));
    EXPECT_EQ(copy.storage().body(), body);
    EXPECT_EQ(body->referenceCount(), 2);
    copy = String("short");
    EXPECT_EQ(body->referenceCount(), 1);
    // Appending to the slice cannot change the bytes after it in the body.
    slice += "XYZ";
    EXPECT_EQ(slice, String("string that will go XYZ"));
    EXPECT_NE(slice.storage().body(), body);
}

TEST(String, MovingLeavesTheSourceEmpty)
{
    String s(std::string_view("a string long enough for a body"));
    String t = std::move(s);
    EXPECT_TRUE(s.empty());
    EXPECT_FALSE(s.storage().valid());
    // A move hands over the reference instead of adding one.
    EXPECT_EQ(t.storage().body()->referenceCount(), 1);
    s = std::move(t);
    EXPECT_EQ(s, String("a string long enough for a body"));
}

TEST(String, AFailedGrowthKeepsTheString)
{
    String s(std::string_view("ten bytes!"));
    // 10 + INT32_MAX overflows an int and the source holds far fewer bytes, so the failure must
    // come before anything is read or changed.
    EXPECT_THROW(s.append("x", INT32_MAX, 1), std::bad_alloc);
    EXPECT_EQ(s, String("ten bytes!"));
}

TEST(String, AppendingToItselfReadsTheOldBytes)
{
    String s(std::string_view("0123456789"));
    s += s; // may move to a new body while reading the old one
    EXPECT_EQ(s, String("01234567890123456789"));
    // Each slice shares the body that s is appending to, and its reference keeps those bytes alive
    // if s moves: 20 + 10 × 10 = 120.
    for (int i = 0; i < 10; ++i)
        s += s.slice(0, 10);
    EXPECT_EQ(s.length(), 120);
    EXPECT_EQ(s.slice(110, 10), String("0123456789"));
}
