/*
 * Turns characters into names, numbers and string literals. Each parse operation works on a copy
 * of the caller's CharacterSource and assigns it back only on success, so an empty result leaves
 * the caller in place to try another construct. Errors inside a construct already begun, such as
 * an unclosed string, throw instead. Quoted strings hand their "$" parts to the expression parser,
 * and operator names consult the template argument parser to tell "<" from "<<".
 */
#include "config/tokens.h"

#include "config/expression_nodes.h"
#include "config/expression_parser.h"
#include "config/lexer.h"
#include "config/type_specifier_parser.h"

#include <cstdint>
#include <cstring>

namespace {

// "operator" is deliberately not in this table: parseIdentifier has to get past the reserved word
// test before it can treat that word specially.
const String reservedWords[] = {"assembly", "break", "case",   "catch",      "continue", "default", "delete", "do",
                                "done",     "else",  "elseIf", "elseUnless", "false",    "finally", "from",   "for",
                                "forever",  "if",    "in",     "include",    "new",      "nothing", "return", "switch",
                                "this",     "throw", "true",   "try",        "unless",   "until",   "while"};

// The operator symbols taken by longest match after "operator" ("(", "["
// and "<" have rules of their own).
const String operatorSymbols[] = {"==", "=", "+=", "-=", "*=", "/=", "%=", "<<=", ">>=", "&=", "|=", "~=", "^=", "|",
                                  "~",  "!", "&",  "!=", "<=", ">>", ">=", ">",   "+",   "-",  "/",  "*",  "%",  "^"};

// A name: a lower-case letter, then word characters.
String readWord(CharacterSource& source, Span& span)
{
    // The first character is not tested here. parseIdentifier has already seen a lower-case letter
    // and parseTycoIdentifier an upper-case one, and both share this loop.
    String name;
    while (isWordCharacter(peekCharacter(source)))
        name += String::codePoint(source.get(span));
    return name;
}

// After "operator" and its whitespace.
String readOperatorSymbol(CharacterSource& source, Span& span)
{
    // Whitespace between the brackets is accepted but not kept, so "operator ( )" and "operator()"
    // give the same name.
    if (matchCharacter(source, '(', &span)) {
        skipWhitespace(source);
        if (!matchCharacter(source, ')', &span))
            source.location().throwError("Expected )");
        skipWhitespace(source);
        return "()";
    }
    if (matchCharacter(source, '[', &span)) {
        skipWhitespace(source);
        if (!matchCharacter(source, ']', &span))
            source.location().throwError("Expected ]");
        skipWhitespace(source);
        return "[]";
    }
    // Every symbol is tried on its own copy of the source, so the order of the table does not
    // matter: for ">>=" the entries ">", ">>" and ">>=" all match and the last wins by length.
    const String* longest = nullptr;
    for (const String& symbol : operatorSymbols) {
        CharacterSource s = source;
        if (matchString(s, symbol) && (!longest || symbol.length() > longest->length()))
            longest = &symbol;
    }
    if (longest) {
        matchString(source, *longest, &span);
        return *longest;
    }
    // "<" directly followed by template arguments names "<" and leaves the
    // arguments to the caller, so operator<<Integer> is operator< <Integer>.
    CharacterSource afterLess = source;
    // The attempt at "<" gets its own span, so that the "<<" branch below can still extend the
    // original one.
    Span lessSpan = span;
    if (matchString(afterLess, "<", &lessSpan)) {
        CharacterSource s = afterLess;
        // The arguments are parsed only to see whether they are there; the copy is dropped and the
        // source stops right after the first "<".
        if (parseTemplateArguments(s).valid()) {
            source = afterLess;
            span = lessSpan;
            return "<";
        }
        if (matchString(source, "<<", &span))
            return "<<";
        source = afterLess;
        span = lessSpan;
        return "<";
    }
    source.location().throwError("Expected an operator");
}

// Exact accumulation of a literal's digits. The value only fits when, after
// dropping fraction digits that are trailing zeros, the numerator stays below
// about 2^101 and there are at most 30 fraction digits, so 128 bits decide
// every case exactly.
class LiteralAccumulator
{
public:
    explicit LiteralAccumulator(int base) : _base(base) {}

    void integerDigit(int d) { push(d); }

    // Zeros are held back until a non-zero digit follows, so trailing zeros cost nothing. 1.500
    // pushes 1 and 5, giving 15/10, while 1.05 pushes the pending zero before the 5, giving
    // 105/100.
    void fractionDigit(int d)
    {
        if (d == 0) {
            ++_pendingZeros;
            return;
        }
        for (; _pendingZeros > 0; --_pendingZeros)
            push(0), ++_fractionDigits;
        push(d);
        ++_fractionDigits;
    }

    // False when the reduced fraction does not fit in signed 32-bit parts.
    bool result(int& numerator, int& denominator) const
    {
        // The last counted fraction digit is not zero, so the numerator is no multiple of the
        // base. With k decimal digits the reduced denominator therefore keeps a factor of 2^k or
        // 5^k, and more than 30 digits can never fit; the cut-off here only bounds the work.
        if (_overflow || _fractionDigits > 40)
            return false;
        Wide d = 1;
        for (int i = 0; i < _fractionDigits; ++i) {
            // Testing before multiplying keeps d at or below the limit, so the 128-bit product
            // cannot wrap.
            if (d > limit / _base)
                return false;
            d *= _base;
        }
        Wide n = _numerator;
        if (n == 0)
            d = 1;
        // d is at least 1, so the divisor is never zero, even for a zero numerator. For 2.50 the
        // parts 25 and 10 share 5 and become 5/2.
        Wide g = gcd(n, d);
        n /= g;
        d /= g;
        if (n > 0x7FFFFFFF || d > 0x7FFFFFFF)
            return false;
        numerator = static_cast<int>(n);
        denominator = static_cast<int>(d);
        return true;
    }

private:
    using Wide = unsigned __int128;
    static constexpr Wide limit = static_cast<Wide>(1) << 126;

    static Wide gcd(Wide a, Wide b)
    {
        while (b != 0) {
            Wide t = a % b;
            a = b;
            b = t;
        }
        return a;
    }

    void push(int d)
    {
        if (_overflow)
            return;
        // The rearranged test guarantees that numerator * base + d stays within the limit without
        // computing a product that might wrap.
        if (_numerator > (limit - d) / _base) {
            // Overflow is final: push ignores later digits and result then reports that the
            // literal does not fit.
            _overflow = true;
            return;
        }
        _numerator = _numerator * _base + d;
    }

    int _base;
    Wide _numerator = 0;
    int _fractionDigits = 0;
    int _pendingZeros = 0;
    bool _overflow = false;
};

// Joins pieces of a string literal with "+" calls, left to right.
class PieceJoiner
{
public:
    // The tree leans left: pieces a, b and c become (a + b) + c. Each further piece nests one call
    // deeper, which counts towards the depth limit of parse trees.
    void append(const Expression& piece)
    {
        if (!_result.valid())
            _result = piece;
        else
            _result = FunctionCallExpression::binary("+", Span(), _result, piece);
    }
    const Expression& result() const { return _result; }

private:
    Expression _result;
};

// The expression after "$": a name, or a parenthesised expression.
Expression parseEmbeddedExpression(CharacterSource& source)
{
    // A reserved word yields no name here, so "$if" ends in the error below.
    Identifier name = parseIdentifier(source);
    if (name.valid())
        return name;
    if (!matchCharacter(source, '('))
        source.location().throwError("Expected identifier or parenthesized expression");
    skipWhitespace(source);
    Expression e = parseExpressionOrFail(source);
    expectCharacter(source, ')');
    // parseIdentifier also skips whitespace after a name, so with either form the literal's text
    // resumes at the next character that is not whitespace.
    skipWhitespace(source);
    return e;
}

// The code point of a backslash U escape: "+", four hexadecimal digits and
// up to two more.
int readUnicodeEscape(CharacterSource& source, Span& span)
{
    expectCharacter(source, '+', &span);
    int value = 0;
    // Digits are taken greedily, so a hexadecimal digit right after a short escape becomes part of
    // it. Padding to six digits prevents this: \U+0000411 is U+0041 followed by the character 1.
    // The range of the value is checked by readEscape.
    for (int i = 0; i < 6; ++i) {
        int digit = hexadecimalDigitValue(peekCharacter(source));
        if (digit < 0) {
            if (i < 4)
                throwUnexpected(source, "hexadecimal digit");
            break;
        }
        source.get(span);
        value = value * 16 + digit;
    }
    return value;
}

// The text of the escape after a backslash.
String readEscape(CharacterSource& source, Span& span, const CharacterSource& backslash)
{
    // Kept so that an unknown escape is reported at the character after the backslash; a bad code
    // point is reported at the backslash itself.
    CharacterSource before = source;
    int c = source.get(span);
    switch (c) {
    case '"':
    case '$':
    case '\'':
    case '`':
    case '\\':
        return String::codePoint(c);
    case 'n':
        return "\n";
    case 't':
        return "\t";
    case 'U': {
        int value = readUnicodeEscape(source, span);
        // Surrogates and values beyond U+10FFFF cannot be written as UTF-8
        // that any reader accepts, so they are refused where they are written.
        if ((value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
            throwUnexpected(backslash, "Unicode scalar value", describeCharacter(value));
        return String::codePoint(value);
    }
    case -1:
        source.location().throwError("End of file in string");
    // A quoted literal may contain a plain line break, but a backslash cannot be used to continue
    // a line.
    case '\n':
        before.location().throwError("End of line in string");
    default:
        throwUnexpected(before, "escaped character");
    }
}

} // namespace

// Compares whole words, case included, so "format" and "elseif" remain usable as names although
// "for" and "elseIf" are reserved.
bool isReservedWord(const String& name)
{
    for (const String& word : reservedWords)
        if (name == word)
            return true;
    return false;
}

Identifier parseIdentifier(CharacterSource& source)
{
    CharacterSource s = source;
    if (!isLowerLetter(peekCharacter(s)))
        return Identifier();
    Span span;
    String name = readWord(s, span);
    // The caller's source has not moved, so the word is still there to be read as a keyword.
    if (isReservedWord(name))
        return Identifier();
    skipWhitespace(s);
    // From here a missing symbol throws: "operator" alone is never returned as an ordinary name.
    if (name == String("operator")) {
        String symbol = readOperatorSymbol(s, span);
        source = s;
        return Identifier::forOperator(symbol, span);
    }
    source = s;
    return Identifier(name, span);
}

TycoIdentifier parseTycoIdentifier(CharacterSource& source)
{
    CharacterSource s = source;
    if (!isUpperLetter(peekCharacter(s)))
        return TycoIdentifier();
    Span span;
    String name = readWord(s, span);
    // These two words are left unread for the caller, just like text that does not start with an
    // upper-case letter.
    if (name == String("Class") || name == String("TypeOf"))
        return TycoIdentifier();
    skipWhitespace(s);
    source = s;
    return TycoIdentifier(name, span);
}

Expression parseNumericLiteral(CharacterSource& source)
{
    CharacterSource s = source;
    // A literal has to start with a digit, so neither ".5" nor a leading sign is accepted here.
    if (!isDigit(peekCharacter(s)))
        return Expression();
    // Remembered because s will be past the digits by the time the range is known.
    const Location start = s.location();
    Span span;
    int numerator = 0;
    int denominator = 1;
    bool fits;

    // The "0x" prefix is tested on a copy with its own span, so a decimal literal such as 07
    // starts again from its first digit. In the hexadecimal form 0x1.8 accumulates 24/16 and
    // yields 3/2.
    CharacterSource afterX = s;
    Span hexSpan = span;
    if (afterX.get(hexSpan) == '0' && afterX.get(hexSpan) == 'x') {
        // Hexadecimal: digits with at most one ".", at least one of either.
        LiteralAccumulator value(16);
        bool anything = false;
        bool dot = false;
        for (;;) {
            int c = peekCharacter(afterX);
            int digit = hexadecimalDigitValue(c);
            if (digit >= 0) {
                afterX.get(hexSpan);
                if (dot)
                    value.fractionDigit(digit);
                else
                    value.integerDigit(digit);
                anything = true;
            } else if (c == '.' && !dot) {
                afterX.get(hexSpan);
                dot = true;
                anything = true;
            } else {
                break;
            }
        }
        if (!anything)
            return Expression();
        s = afterX;
        span = hexSpan;
        fits = value.result(numerator, denominator);
    } else {
        // Decimal: a "." belongs to the literal only when a digit follows it.
        LiteralAccumulator value(10);
        bool dot = false;
        for (;;) {
            int c = peekCharacter(s);
            if (isDigit(c)) {
                s.get(span);
                if (dot)
                    value.fractionDigit(c - '0');
                else
                    value.integerDigit(c - '0');
                continue;
            }
            if (c == '.' && !dot) {
                // Looking past the "." needs a second copy, since the dot must stay unread when no
                // digit follows.
                CharacterSource t = s;
                t.get();
                if (isDigit(peekCharacter(t))) {
                    s.get(span);
                    dot = true;
                    continue;
                }
            }
            break;
        }
        fits = value.result(numerator, denominator);
    }
    if (!fits)
        start.throwError("Numeric literal out of range: numerator and denominator must fit in "
                         "32 bits");
    skipWhitespace(s);
    source = s;
    return NumericLiteral(numerator, denominator, span);
}

Expression parseQuotedString(CharacterSource& source)
{
    CharacterSource s = source;
    Span span;
    if (!matchCharacter(s, '"', &span))
        return Expression();
    PieceJoiner joiner;
    bool embedded = false;
    String text;
    Span pieceSpan = span;
    // Byte offset where the pending run begins. For "a\nb" with the opening quote at offset 0, the
    // backslash flushes the run from 1 to 2, the escape adds a newline, and a new run starts at 4.
    int runStart = s.location().offset();
    // Runs of ordinary code points are copied as the source's own bytes, so
    // a line break inside the literal keeps its bytes (CR LF stays CR LF).
    auto flushRun = [&](const CharacterSource& at) {
        // Callers pass the position before the character that ended the run, so a quote, backslash
        // or "$" is not copied.
        int end = at.location().offset();
        text += s.text().slice(runStart, end - runStart);
    };
    for (;;) {
        CharacterSource before = s;
        Span read;
        int c = s.get(read);
        span = span + read;
        if (c == '"') {
            flushRun(before);
            pieceSpan = pieceSpan + read;
            break;
        }
        // Must come before the control character test, because -1 is also below 0x20.
        if (c == -1)
            s.location().throwError("End of file in string");
        // Other control characters are refused, so a tab has to be written as \t.
        if (c != '\n' && c < 0x20)
            throwUnexpected(before, "printable character");
        if (c == '\\') {
            flushRun(before);
            text += readEscape(s, read, before);
            span = span + read;
            pieceSpan = pieceSpan + read;
            runStart = s.location().offset();
            continue;
        }
        if (c == '$') {
            flushRun(before);
            // The text before "$" is added even when empty, so the first operand is always a
            // string literal: "$x" becomes ("" + x) + "", with x in its string form.
            joiner.append(Expression(new Expression::StringLiteralBody(text, pieceSpan)));
            Expression e = parseEmbeddedExpression(s);
            joiner.append(e.stringForm());
            embedded = true;
            // Text, span and run all restart after the expression; otherwise the next piece would
            // repeat what was already added.
            text = String();
            pieceSpan = Span();
            runStart = s.location().offset();
            continue;
        }
        pieceSpan = pieceSpan + read;
    }
    skipWhitespace(s);
    source = s;
    if (!embedded)
        return Expression(new Expression::StringLiteralBody(text, span));
    joiner.append(Expression(new Expression::StringLiteralBody(text, pieceSpan)));
    return joiner.result();
}

Expression parseRawString(CharacterSource& source)
{
    CharacterSource s = source;
    Span span;
    for (int i = 0; i < 3; ++i)
        if (!matchCharacter(s, '#', &span))
            return Expression();
    // The rest of the line is the terminator tag.
    const String& all = s.text();
    int tagStart = s.location().offset();
    int tagEnd;
    for (;;) {
        tagEnd = s.location().offset();
        int c = s.get(span);
        if (c == -1)
            s.location().throwError("End of file in string");
        if (c == '\n')
            break;
    }
    // With the tag END the literal closes at "END###"; with an empty tag, at the first "###".
    String terminator = all.slice(tagStart, tagEnd - tagStart) + "###";
    int contentStart = s.location().offset();
    for (;;) {
        int at = s.location().offset();
        // The length test comes first so that the comparison cannot read past the end of the text.
        if (all.length() - at >= terminator.length()
            && std::memcmp(all.data() + at, terminator.data(), terminator.length()) == 0) {
            // Advancing through get, rather than jumping to an offset, makes the span cover the
            // terminator too.
            while (s.location().offset() < at + terminator.length())
                s.get(span);
            // The line break after the opening tag is left out, but one just before the terminator
            // belongs to the content.
            String content = all.slice(contentStart, at - contentStart);
            skipWhitespace(s);
            source = s;
            return Expression(new Expression::StringLiteralBody(content, span));
        }
        if (s.get(span) == -1)
            s.location().throwError("End of file in string");
    }
}
