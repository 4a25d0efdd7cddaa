#pragma once
// Character-level matching for the configuration language.
//
// There is no tokenizer: the expression, type-specifier and statement
// parsers read code points straight from a CharacterSource. Every matcher
// that recognises a token also skips the whitespace and comments after it,
// so each parse operation starts at a significant character. Look-ahead is
// done on a copy of the source that is assigned back only when the construct
// was recognised; a matcher that fails consumes nothing.
#include "foundation/character_source.h"
#include "foundation/location.h"
#include "foundation/string.h"

// Skips spaces, newlines, "//" comments and (nested) "/*" comments.
void skipWhitespace(CharacterSource& source);

// Consumes the code point c if it comes next (no whitespace is skipped).
bool matchCharacter(CharacterSource& source, int c, Span* span = nullptr);

// As matchCharacter, but anything else fails with "Expected 'c', found ...".
void expectCharacter(CharacterSource& source, int c, Span* span = nullptr);

// Consumes text if it comes next, then skips whitespace.
bool matchString(CharacterSource& source, const String& text, Span* span = nullptr);

// As matchString, but only when no word character follows the text.
bool matchKeyword(CharacterSource& source, const String& text, Span* span = nullptr);

// Fails at the source's location with "Expected <expected>, found <observed>.";
// an empty observed text describes the next code point.
[[noreturn]] void throwUnexpected(const CharacterSource& source, const String& expected,
                                  const String& observed = String());

// The text used after ", found " for a code point (-1 is the end of text).
String describeCharacter(int c);

// The next code point without consuming it.
int peekCharacter(const CharacterSource& source);

// Bounds how deeply the parsers recurse (brackets, operands, template
// arguments), so that a hostile text fails with "Nested too deeply" at its
// location instead of exhausting the stack. No real configuration comes
// near the limit.
class NestingGuard
{
public:
    static constexpr int limit = 200;
    explicit NestingGuard(const CharacterSource& source);
    ~NestingGuard();
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

bool isLowerLetter(int c);
bool isUpperLetter(int c);
bool isDigit(int c);
bool isWordCharacter(int c);
int hexadecimalDigitValue(int c); // -1 when c is not a hexadecimal digit
