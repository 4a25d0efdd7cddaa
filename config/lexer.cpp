/*
 * Reads code points directly from a character source and provides the small matchers from which
 * larger parsers are built. A matcher works on a copy of the source and assigns it back only on
 * success, so a caller can try alternatives one after another. String and keyword matchers finish
 * by skipping whitespace and comments, while the single-character ones do not. Comment nesting is
 * bounded by a depth passed as an argument, and parser nesting by a per-thread counter that
 * NestingGuard raises and lowers.
 */
#include "config/lexer.h"

namespace {

// Depth of the parse operations under way on this thread.
thread_local int nestingDepth = 0;

// End of text (-1) and newline are excluded because the comment loops handle them themselves; a
// tab does count as a control character.
bool isControl(int c) { return c >= 0 && c < 0x20 && c != '\n'; }

String twoHexDigits(int c) { return String(hex(static_cast<std::uint32_t>(c), 2, true)); }

// Fails for a control code point inside a comment: the found text is the
// code point as two hexadecimal digits (a tab reads 0x09).
[[noreturn]] void throwControlInComment(const CharacterSource& at, int c)
{
    throwUnexpected(at, "printable character", twoHexDigits(c));
}

bool parseComment(CharacterSource& source, int depth);

// After "//": up to and including the next newline, or to the end.
void skipLineComment(CharacterSource& source)
{
    for (;;) {
        // The copy is taken before reading so that an error is located at the offending character,
        // not after it.
        CharacterSource before = source;
        int c = source.get();
        if (c == -1 || c == '\n')
            return;
        if (isControl(c))
            throwControlInComment(before, c);
    }
}

// After "/*": nested comments of either form are skipped first at every
// position, so a "//" inside swallows the rest of its line, "*/" included.
void skipBlockComment(CharacterSource& source, int depth)
{
    // The outermost comment has depth 0, so depths 0 to 200 are accepted and a comment at depth
    // 201 fails.
    if (depth > NestingGuard::limit)
        source.location().throwError("Comments nested too deeply");
    for (;;) {
        if (parseComment(source, depth + 1))
            continue;
        CharacterSource before = source;
        int c = source.get();
        if (c == -1)
            source.location().throwError("End of file in comment");
        if (isControl(c))
            throwControlInComment(before, c);
        if (c == '*' && matchCharacter(source, '/'))
            return;
    }
}

bool parseComment(CharacterSource& source, int depth)
{
    CharacterSource s = source;
    if (s.get() != '/')
        return false;
    int c = s.get();
    if (c == '/') {
        source = s;
        skipLineComment(source);
        return true;
    }
    if (c == '*') {
        source = s;
        skipBlockComment(source, depth);
        return true;
    }
    // A lone slash leaves the source unmoved, so it can still be matched as a division operator.
    return false;
}

// Compares the bytes of text with the code points that follow; on a full
// match the copy is returned through matched.
bool matchText(const CharacterSource& source, const String& text, CharacterSource& matched, Span* span)
{
    CharacterSource s = source;
    Span local;
    const unsigned char* p = text.data();
    // End of text reads as -1, which no unsigned byte equals, so text running past the end fails
    // to match. Empty text matches at once.
    for (int i = 0; i < text.length(); ++i)
        if (s.get(local) != p[i])
            return false;
    matched = s;
    if (span)
        *span = *span + local;
    return true;
}

} // namespace

NestingGuard::NestingGuard(const CharacterSource& source)
{
    // Throwing before the increment keeps the counter balanced, since the destructor does not run
    // for an object whose constructor threw. With 200 guards alive on a thread, the next one
    // fails.
    if (nestingDepth >= limit)
        source.location().throwError("Nested too deeply");
    ++nestingDepth;
}

// Also runs while an exception unwinds the stack, so a failed parse gives back every level it
// took.
NestingGuard::~NestingGuard() { --nestingDepth; }

bool isLowerLetter(int c) { return c >= 'a' && c <= 'z'; }
bool isUpperLetter(int c) { return c >= 'A' && c <= 'Z'; }
bool isDigit(int c) { return c >= '0' && c <= '9'; }
bool isWordCharacter(int c) { return isLowerLetter(c) || isUpperLetter(c) || isDigit(c) || c == '_'; }

int hexadecimalDigitValue(int c)
{
    if (isDigit(c))
        return c - '0';
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // Both letter cases map to the same values; 'b' gives 1 + 10 = 11.
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    return -1;
}

int peekCharacter(const CharacterSource& source)
{
    CharacterSource s = source;
    return s.get();
}

void skipWhitespace(CharacterSource& source)
{
    // Spaces and comments may alternate in any order, so the loop ends only when neither comes
    // next. Tabs are not skipped and remain for the caller to meet.
    for (;;) {
        CharacterSource s = source;
        int c = s.get();
        if (c == ' ' || c == '\n') {
            source = s;
            continue;
        }
        if (!parseComment(source, 0))
            return;
    }
}

// The caller's span is extended only on a match, so a failed attempt leaves it as it was.
bool matchCharacter(CharacterSource& source, int c, Span* span)
{
    CharacterSource s = source;
    Span local;
    if (s.get(local) != c)
        return false;
    source = s;
    if (span)
        *span = *span + local;
    return true;
}

void expectCharacter(CharacterSource& source, int c, Span* span)
{
    if (!matchCharacter(source, c, span))
        throwUnexpected(source, describeCharacter(c));
}

bool matchString(CharacterSource& source, const String& text, Span* span)
{
    CharacterSource matched;
    if (!matchText(source, text, matched, span))
        return false;
    source = matched;
    skipWhitespace(source);
    return true;
}

bool matchKeyword(CharacterSource& source, const String& text, Span* span)
{
    CharacterSource matched;
    Span local;
    if (!matchText(source, text, matched, &local))
        return false;
    // Rejects a keyword that is merely the start of a longer word: "in" does not match the text
    // "int". Neither source nor span has been changed yet.
    if (isWordCharacter(peekCharacter(matched)))
        return false;
    if (span)
        *span = *span + local;
    source = matched;
    skipWhitespace(source);
    return true;
}

void throwUnexpected(const CharacterSource& source, const String& expected, const String& observed)
{
    String found = observed.length() == 0 ? describeCharacter(peekCharacter(source)) : observed;
    source.location().throwError("Expected " + expected + ", found " + found + ".");
}

String describeCharacter(int c)
{
    if (c == -1)
        return "end of file";
    if (c == '\n')
        return "end of line";
    if (c == '\'')
        return "single quote";
    if (c < 0x20 || c > 0x7E) {
        // Asks for four digits up to 0xFFFF, five below 0x100000 and six from there on, so 0x1F600
        // gets five.
        int digits = c <= 0xFFFF ? 4 : (c < 0x100000 ? 5 : 6);
        return "code point U+" + String(hex(static_cast<std::uint32_t>(c), digits, true));
    }
    String s("'");
    s += String::codePoint(c);
    return s + "'";
}
