// The lexical rules: whitespace and comments, names and reserved words,
// operator names, numeric literals, quoted strings with escapes and "$"
// embedded expressions, raw strings, and every failure with its location.
#include "config/expression_nodes.h"
#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/tokens.h"
#include "parse_helpers.h"

#include <gtest/gtest.h>

namespace {

using TokenCase = ParseCase;

// --- whitespace, comments and line counting -------------------------------------

class WhitespaceAndComments : public testing::TestWithParam<TokenCase>
{};

// A case holds the input, the printed result, the input left over and the error. Token readers
// such as parseIdentifier skip the blanks behind what they read, so a test whose input opens with
// blanks or a comment calls skipWhitespace first.
TEST_P(WhitespaceAndComments, AreSkippedBetweenTokens)
{
    expectOutcome(GetParam(), parseOutcome(GetParam().input, [](CharacterSource& s) {
                      skipWhitespace(s);
                      // The OrFail form turns a missing expression into an error, which is how the
                      // input "\t1" gets its message instead of an absent result.
                      return parseExpressionOrFail(s);
                  }));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WhitespaceAndComments,
    testing::Values(TokenCase{" \n 1 ", "1/1", "", ""}, TokenCase{"/* a /* b */ c */ 1", "1/1", "", ""},
                    TokenCase{"/* a // b */ still comment\n */ 1", "1/1", "", ""},
                    TokenCase{"/* a **/ 1", "1/1", "", ""},
                    TokenCase{"1 // last line without a line end", "1/1", "", ""},
                    TokenCase{"1 /**/ + /* x */ 2", "operator+(1/1, 2/1)", "", ""},
                    TokenCase{"/* a /* b */ 1", "", "", "(unknown path)(1,15): End of file in comment"},
                    TokenCase{"/* \t */ 1", "", "", "(unknown path)(1,4): Expected printable character, found 0x09."},
                    TokenCase{"// \x01\n1", "", "", "(unknown path)(1,4): Expected printable character, found 0x01."},
                    TokenCase{"\t1", "", "", "(unknown path)(1,1): Expected expression"},
                    TokenCase{"1 +\t2", "", "", "(unknown path)(1,4): Expected expression"}));

// CR LF, CR, LF CR and LF each count as one line end.
TEST(Lexer, LineEndsOfEveryConventionCountAlike)
{
    const std::string expected = "(unknown path)(4,5): Expected expression";
    for (const char* end : {"\n", "\r\n", "\r", "\n\r"}) {
        // The line ends stand in three places that are read differently: at the end of a line
        // comment, inside a block comment, and between tokens.
        std::string text = std::string("// c") + end + "/* " + end + "*/" + end + "1 + ;";
        EXPECT_EQ(parseOutcome(text,
                               [](CharacterSource& s) {
                                   skipWhitespace(s);
                                   return parseExpression(s);
                               })
                      .error,
                  expected)
            << "line end of " << std::string(end).size() << " bytes";
    }
}

TEST(Lexer, DescribesCharacters)
{
    // The value -1 stands for the end of the input, so it must be told apart from real code
    // points.
    EXPECT_EQ(toStd(describeCharacter(-1)), "end of file");
    EXPECT_EQ(toStd(describeCharacter('\n')), "end of line");
    EXPECT_EQ(toStd(describeCharacter('\'')), "single quote");
    EXPECT_EQ(toStd(describeCharacter('x')), "'x'");
    // Characters outside printable ASCII are given by number, padded to four hexadecimal digits
    // and longer where needed: 0x7F becomes 007F, while 0x1F600 keeps its five digits.
    EXPECT_EQ(toStd(describeCharacter('\t')), "code point U+0x0009");
    EXPECT_EQ(toStd(describeCharacter(0x7F)), "code point U+0x007F");
    EXPECT_EQ(toStd(describeCharacter(0xE9)), "code point U+0x00E9");
    EXPECT_EQ(toStd(describeCharacter(0x1F600)), "code point U+0x1F600");
    EXPECT_EQ(toStd(describeCharacter(0x10FFFF)), "code point U+0x10FFFF");
}

TEST(Lexer, MatchKeywordNeedsAWordBoundary)
{
    CharacterSource s = sourceFor("includeFile");
    EXPECT_FALSE(matchKeyword(s, "include"));
    // A failed match must consume nothing, so that the caller can still read the same text as a
    // name.
    EXPECT_EQ(s.location().offset(), 0);
    s = sourceFor("include  \"x\"");
    EXPECT_TRUE(matchKeyword(s, "include"));
    // The seven letters and the two blanks after them are consumed, which leaves the source at the
    // quote.
    EXPECT_EQ(s.location().offset(), 9);
    // matchString does not look at what follows.
    s = sourceFor("includeFile");
    EXPECT_TRUE(matchString(s, "include"));
    EXPECT_EQ(s.location().offset(), 7);
}

TEST(Lexer, ExpectCharacterNamesBothCharacters)
{
    CharacterSource s = sourceFor("\nab");
    s.get();
    expectCharacter(s, 'a');
    try {
        expectCharacter(s, ';');
        // Reached only if the mismatch did not throw. FAIL records the failure and returns from
        // the test.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(toStd(e.message()), "(unknown path)(2,2): Expected ';', found 'b'.");
    }
}

// --- names, reserved words and operator names ------------------------------------

class Identifiers : public testing::TestWithParam<TokenCase>
{};

TEST_P(Identifiers, AreReadWithTheirRules)
{
    // "<absent>" means that the parser returned no name and left the input where it was, so the
    // whole word is in the leftover field. That is different from an error, which is thrown.
    expectOutcome(GetParam(), parseOutcome(GetParam().input, [](CharacterSource& s) { return parseIdentifier(s); }));
}

// A reserved word is refused only as a whole word: "includeFile" is a name although it begins with
// "include". Words that start with a capital, an underscore or a digit are not names either.
INSTANTIATE_TEST_SUITE_P(
    Names, Identifiers,
    testing::Values(TokenCase{"count_2 x", "count_2", "x", ""}, TokenCase{"trueValue", "trueValue", "", ""},
                    TokenCase{"includeFile", "includeFile", "", ""},
                    TokenCase{"operatorCount", "operatorCount", "", ""},
                    TokenCase{"forever", "<absent>", "forever", ""}, TokenCase{"include", "<absent>", "include", ""},
                    TokenCase{"elseUnless", "<absent>", "elseUnless", ""}, TokenCase{"Upper", "<absent>", "Upper", ""},
                    TokenCase{"_x", "<absent>", "_x", ""}, TokenCase{"9a", "<absent>", "9a", ""}));

// The longest operator wins, except that "<<" gives up its second "<" when that opens a closed
// type list: "operator<<Integer>" is "<" followed by "<Integer>", but without the ">" it stays
// "<<". Blanks may stand inside "()" and "[]" but not inside other operators, so "= =" yields "="
// and leaves "=". Once the word "operator" is read there is no way back: a missing symbol is an
// error, not an absent name.
INSTANTIATE_TEST_SUITE_P(
    Operators, Identifiers,
    testing::Values(TokenCase{"operator!=", "operator!=", "", ""}, TokenCase{"operator <<= 1", "operator<<=", "1", ""},
                    TokenCase{"operator<<", "operator<<", "", ""}, TokenCase{"operator<", "operator<", "", ""},
                    TokenCase{"operator<<Integer>", "operator<", "<Integer>", ""},
                    TokenCase{"operator< <Integer>", "operator<", "<Integer>", ""},
                    TokenCase{"operator<<Integer", "operator<<", "Integer", ""},
                    TokenCase{"operator<=", "operator<=", "", ""}, TokenCase{"operator>>=", "operator>>=", "", ""},
                    TokenCase{"operator~=", "operator~=", "", ""}, TokenCase{"operator^", "operator^", "", ""},
                    TokenCase{"operator( )", "operator()", "", ""}, TokenCase{"operator [ ] x", "operator[]", "x", ""},
                    TokenCase{"operator==", "operator==", "", ""}, TokenCase{"operator= =", "operator=", "=", ""},
                    TokenCase{"operator(x", "", "", "(unknown path)(1,10): Expected )"},
                    TokenCase{"operator[ x", "", "", "(unknown path)(1,11): Expected ]"},
                    TokenCase{"operator ;", "", "", "(unknown path)(1,10): Expected an operator"},
                    TokenCase{"operator", "", "", "(unknown path)(1,9): Expected an operator"}));

// The plain test can share the name Identifiers with the parameterized fixture because GoogleTest
// puts the instances in suites of their own, Names/Identifiers and Operators/Identifiers.
TEST(Identifiers, EqualityIgnoresSpansAndSeparatesNamesFromOperators)
{
    // The names are read one after another without skipWhitespace, which works because
    // parseIdentifier also consumes the blanks behind a name. The two operators differ in their
    // inner blank, which must not affect equality.
    CharacterSource s = sourceFor("abc abc operator+ operator +");
    Identifier a = parseIdentifier(s);
    Identifier b = parseIdentifier(s);
    Identifier plus1 = parseIdentifier(s);
    Identifier plus2 = parseIdentifier(s);
    EXPECT_TRUE(a == b);
    // Equal identifiers must have equal hashes, or a hashed lookup would miss a name that was read
    // at another place in the text.
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_EQ(a.hash(), Identifier("abc").hash());
    EXPECT_TRUE(a == Identifier("abc"));
    EXPECT_FALSE(a == Identifier("abd"));
    EXPECT_TRUE(plus1 == plus2);
    EXPECT_EQ(plus1.hash(), plus2.hash());
    EXPECT_TRUE(plus1 == Identifier::forOperator("+"));
    EXPECT_FALSE(plus1 == Identifier::forOperator("-"));
    // The name "+" is not the operator +.
    EXPECT_FALSE(Identifier("+") == Identifier::forOperator("+"));
    EXPECT_FALSE(a.isOperator());
    EXPECT_TRUE(plus1.isOperator());
}

// --- numeric literals -----------------------------------------------------------------

class NumericLiterals : public testing::TestWithParam<TokenCase>
{};

// Results print as a reduced fraction: 1.25 is 125/100 and becomes 5/4, and 0x1.8 is 1 + 8/16 and
// becomes 3/2. No rounding takes place.
TEST_P(NumericLiterals, AreExactRationals)
{
    expectOutcome(GetParam(),
                  parseOutcome(GetParam().input, [](CharacterSource& s) { return parseNumericLiteral(s); }));
}

// The message without its location, so that a test can put the expected position in front.
const char* const tooLarge = "Numeric literal out of range: numerator and denominator must fit in 32 bits";

// In a decimal literal a point counts only if a digit follows, so "3..5" yields 3 and leaves
// "..5". After "0x" the point may come first: "0x.8" is 8/16, and even "0x." is taken whole as 0.
// A bare "0x" is no literal and nothing is consumed. The prefix must be lower case, so "0X1" reads
// as 0 and leaves "X1". Leading zeros do not mean octal.
INSTANTIATE_TEST_SUITE_P(Forms, NumericLiterals,
                         testing::Values(TokenCase{"10", "10/1", "", ""}, TokenCase{"1.5", "3/2", "", ""},
                                         TokenCase{"1.25", "5/4", "", ""}, TokenCase{"2.0", "2/1", "", ""},
                                         TokenCase{"007", "7/1", "", ""}, TokenCase{"0", "0/1", "", ""},
                                         TokenCase{"0.000", "0/1", "", ""}, TokenCase{"3.", "3/1", ".", ""},
                                         TokenCase{"3..5", "3/1", "..5", ""}, TokenCase{"3.x", "3/1", ".x", ""},
                                         TokenCase{"1.2.3", "6/5", ".3", ""}, TokenCase{"0x1.8", "3/2", "", ""},
                                         TokenCase{"0x.8", "1/2", "", ""}, TokenCase{"0xFf", "255/1", "", ""},
                                         TokenCase{"0x.", "0/1", "", ""}, TokenCase{"0x1.8.", "3/2", ".", ""},
                                         TokenCase{"0x", "<absent>", "0x", ""}, TokenCase{"0xg", "<absent>", "0xg", ""},
                                         TokenCase{"0X1", "0/1", "X1", ""}, TokenCase{"x1", "<absent>", "x1", ""},
                                         TokenCase{".5", "<absent>", ".5", ""},
                                         TokenCase{"12 // c\n +", "12/1", "+", ""}));

// Numerator and denominator are signed 32-bit after reduction; a literal
// that does not fit fails at its start instead of wrapping.
INSTANTIATE_TEST_SUITE_P(Range, NumericLiterals,
                         testing::Values(TokenCase{"2147483647", "2147483647/1", "", ""},
                                         TokenCase{"0x7FFFFFFF", "2147483647/1", "", ""},
                                         TokenCase{"0.5000000000000000000000000000000000000000000", "1/2", "", ""},
                                         TokenCase{"0000000000000000000000000000000000000000012", "12/1", "", ""},
                                         TokenCase{"0.000000000931322574615478515625", "1/1073741824", "", ""},
                                         TokenCase{"2147483648", "", "",
                                                   "(unknown path)(1,1): Numeric literal out of range: "
                                                   "numerator and denominator must fit in 32 bits"},
                                         TokenCase{"0x80000000", "", "",
                                                   "(unknown path)(1,1): Numeric literal out of range: "
                                                   "numerator and denominator must fit in 32 bits"},
                                         TokenCase{"99999999999999999999999999999999999999999999", "", "",
                                                   "(unknown path)(1,1): Numeric literal out of range: "
                                                   "numerator and denominator must fit in 32 bits"},
                                         TokenCase{"0.0000000001", "", "",
                                                   "(unknown path)(1,1): Numeric literal out of range: "
                                                   "numerator and denominator must fit in 32 bits"},
                                         TokenCase{"0x0.000000008", "", "",
                                                   "(unknown path)(1,1): Numeric literal out of range: "
                                                   "numerator and denominator must fit in 32 bits"}));

TEST(NumericLiterals, ReportTheFailureWhereTheLiteralStarts)
{
    // The literal sits behind two blanks on the second line. The error must name column 3, where
    // it starts, and not the column after its last digit, and it must pass through parseExpression
    // unchanged.
    auto outcome = parseOutcome("x +\n  12345678901", [](CharacterSource& s) { return parseExpression(s); });
    EXPECT_EQ(outcome.error, std::string("(unknown path)(2,3): ") + tooLarge);
}

// --- quoted and raw strings ---------------------------------------------------------------

std::string literalBytes(const std::string& input)
{
    CharacterSource s = sourceFor(input);
    // For input that does not open with a quote this returns an invalid expression and leaves the
    // source in place, so the raw string parser can start at the same character.
    Expression e = parseQuotedString(s);
    if (!e.valid())
        e = parseRawString(s);
    // The cast yields null for any other kind of node, for example the operator+ call that an
    // embedded expression produces.
    auto literal = e.as<Expression::StringLiteralBody>();
    return literal ? toStd(literal->text()) : "<not a single literal>";
}

TEST(StringLiterals, KeepTheirBytesAndDecodeEscapes)
{
    EXPECT_EQ(literalBytes("\"a\\U+00E9-b\""), "a\xC3\xA9-b");
    // Up to six digits are taken, so a hexadecimal letter after four joins
    // the escape: U+00E9 then b reads as U+0E9B.
    EXPECT_EQ(literalBytes("\"a\\U+00E9b\""), "a\xE0\xBA\x9B");
    // Five digits are enough here because the closing quote ends the escape.
    EXPECT_EQ(literalBytes("\"\\U+1F600\""), "\xF0\x9F\x98\x80");
    // The digits 0041BC are read as one number, U+41BC, and not as the letter A followed by "BC".
    EXPECT_EQ(literalBytes("\"\\U+0041BC\""), "\xE4\x86\xBC"); // up to six digits
    EXPECT_EQ(literalBytes("\"\\U+00e9z\""), "\xC3\xA9z");
    // An escaped "$" is plain text and starts no embedded expression, so the result is still a
    // single literal.
    EXPECT_EQ(literalBytes("\"\\\"\\$\\'\\`\\\\\\n\\t\""), "\"$'`\\\n\t");
    // A line break may stand in a quoted string, and its bytes are kept as written: CR LF is not
    // reduced to LF.
    EXPECT_EQ(literalBytes("\"a\r\nb\""), "a\r\nb");
    EXPECT_EQ(literalBytes("\"caf\xC3\xA9\""), "caf\xC3\xA9");
    EXPECT_EQ(literalBytes("\"\""), "");
}

TEST(StringLiterals, RawStringsEndAtTheirTag)
{
    // The rest of the opening line is the tag, and the text starts on the line after it. Escapes,
    // "$" and comment signs mean nothing inside, and the line end before the closing tag belongs
    // to the text.
    EXPECT_EQ(literalBytes("###END\nline 1\r\n\"$x\\n\" /* */\nEND### rest"), "line 1\r\n\"$x\\n\" /* */\n");
    // With an empty tag the first "###" ends the string, so "def###" is not part of it.
    EXPECT_EQ(literalBytes("###\nabc###def###"), "abc");
    EXPECT_EQ(literalBytes("###\n###"), "");
    // The first T is not followed by "###" and is therefore text. The search for the end has to
    // try again at the second T, or the string would never close.
    EXPECT_EQ(literalBytes("###T\nTT###"), "T");
}

class StringFailures : public testing::TestWithParam<TokenCase>
{};

TEST_P(StringFailures, ReportMessageAndLocation)
{
    expectOutcome(GetParam(), parseOutcome(GetParam().input, [](CharacterSource& s) {
                      Expression e = parseQuotedString(s);
                      // Falling through to the raw form lets one table cover both kinds of string.
                      // A failure inside a quoted string is thrown before this line is reached.
                      return e.valid() ? e : parseRawString(s);
                  }));
}

// Most errors point at the character that does not fit. A code point that is a surrogate or above
// 10FFFF is known only after its digits, so it is reported at the backslash, column 2. An escape
// needs at least four digits: in "\U+12" the closing quote at column 7 is found where the third
// should be. A line break is allowed in a string but not straight after a backslash.
INSTANTIATE_TEST_SUITE_P(
    Cases, StringFailures,
    testing::Values(
        TokenCase{"\"abc", "", "", "(unknown path)(1,5): End of file in string"},
        TokenCase{"\"ab\\", "", "", "(unknown path)(1,5): End of file in string"},
        TokenCase{"\"a\\\nb\"", "", "", "(unknown path)(1,4): End of line in string"},
        TokenCase{"\"a\tb\"", "", "", "(unknown path)(1,3): Expected printable character, found code point U+0x0009."},
        TokenCase{"\"\\q\"", "", "", "(unknown path)(1,3): Expected escaped character, found 'q'."},
        TokenCase{"\"\\\t\"", "", "", "(unknown path)(1,3): Expected escaped character, found code point U+0x0009."},
        TokenCase{"\"\\U12\"", "", "", "(unknown path)(1,4): Expected '+', found '1'."},
        TokenCase{"\"\\U+12\"", "", "", "(unknown path)(1,7): Expected hexadecimal digit, found '\"'."},
        TokenCase{"\"\\U+D800\"", "", "",
                  "(unknown path)(1,2): Expected Unicode scalar value, found code point U+0xD800."},
        TokenCase{"\"\\U+110000\"", "", "",
                  "(unknown path)(1,2): Expected Unicode scalar value, found code point U+0x110000."},
        TokenCase{"\"a$\"", "", "", "(unknown path)(1,4): Expected identifier or parenthesized expression"},
        TokenCase{"\"$ x\"", "", "", "(unknown path)(1,3): Expected identifier or parenthesized expression"},
        TokenCase{"\"$()\"", "", "", "(unknown path)(1,4): Expected expression"},
        TokenCase{"\"$(a\"", "", "", "(unknown path)(1,5): Expected ')', found '\"'."},
        TokenCase{"###END\nabc", "", "", "(unknown path)(2,4): End of file in string"},
        TokenCase{"###END", "", "", "(unknown path)(1,7): End of file in string"}));

class EmbeddedExpressions : public testing::TestWithParam<TokenCase>
{};

// An embedded expression adds two calls, one for its value and one for the text behind it, even if
// that text is empty. The calls nest to the left, so a string with many of them makes a deep tree.
TEST_P(EmbeddedExpressions, BecomeCallsOfPlus)
{
    expectOutcome(GetParam(), parseOutcome(GetParam().input, [](CharacterSource& s) { return parseQuotedString(s); }));
}

// Without parentheses only the name is embedded, so "$a.b" leaves ".b" as text. Blanks and
// comments after the expression are skipped: "a$x b" continues with "b", and in the case with "//"
// the first quote is part of the comment, so the string ends at the quote on the next line. A
// string or "true" in parentheses becomes a string literal at once, without a call of toString.
INSTANTIATE_TEST_SUITE_P(
    Cases, EmbeddedExpressions,
    testing::Values(TokenCase{"\"a$x b\"", "operator+(operator+(\"a\", x.toString()), \"b\")", "", ""},
                    TokenCase{"\"$x\"", "operator+(operator+(\"\", x.toString()), \"\")", "", ""},
                    TokenCase{"\"$(a + b)!\"", "operator+(operator+(\"\", operator+(a, b).toString()), \"!\")", "", ""},
                    TokenCase{"\"$a.b\"", "operator+(operator+(\"\", a.toString()), \".b\")", "", ""},
                    TokenCase{"\"$x$y\"",
                              "operator+(operator+(operator+(operator+(\"\", x.toString()), \"\"), y.toString()), "
                              "\"\")",
                              "", ""},
                    TokenCase{"\"$( true )\"", "operator+(operator+(\"\", \"true\"), \"\")", "", ""},
                    TokenCase{"\"$n // to the end of the line \"\n\" tail",
                              "operator+(operator+(\"\", "
                              "n.toString()), \"\")",
                              "tail", ""},
                    TokenCase{"\"$(\"in\") out\"", "operator+(operator+(\"\", \"in\"), \"out\")", "", ""}));

} // namespace

namespace {

// Deep nesting fails with a message instead of exhausting the stack.
TEST(Lexer, BoundsNestingDepth)
{
    auto parse = [](const std::string& text) {
        return parseOutcome(text, [](CharacterSource& s) {
            skipWhitespace(s);
            return parseExpression(s);
        });
    };
    EXPECT_EQ(parse(std::string(20, '(') + "1" + std::string(20, ')')).text, "1/1");
    // The closing parentheses can be left out because parsing stops long before the end: 66
    // parentheses are accepted and the error is at the 67th.
    EXPECT_EQ(parse(std::string(5000, '(') + "1").error, "(unknown path)(1,67): Nested too deeply");
    // Signs have no closing partner but nest all the same. Here 199 pass before the error, so a
    // change to the bound or to how levels are counted shows up in these columns.
    EXPECT_EQ(parse(std::string(5000, '-') + "1").error, "(unknown path)(1,200): Nested too deeply");
    std::string comments;
    for (int i = 0; i < 5000; ++i)
        comments += "/*";
    // An opening takes two columns, so 202 of them fill the 404 columns before the error. Without
    // the bound the message would be the one for the end of file in a comment.
    EXPECT_EQ(parse(comments).error, "(unknown path)(1,405): Comments nested too deeply");
}

} // namespace
