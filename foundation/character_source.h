#pragma once
// CharacterSource: a cursor that reads UTF-8 text code point by code point.
//
// It holds the text (shared, so copies are cheap) and the current Location.
// Parsers look ahead by copying the source, reading from the copy, and
// assigning the copy back to commit. `get` returns the next code point
// (0..0x10FFFF) or -1 at the end, reading each of LF, CR, CR LF and LF CR as
// one 0x0A that moves to column 1 of the next line; every other code point
// moves one column. Invalid UTF-8 throws an Exception in the offset form
// ("Overlong encoding", "Unexpected surrogate", "Code point too high",
// "Expected 0x80..0xBF, found ...", "Expected 0x00..0x7F or 0xC0..0xF7,
// found ...") with the line and column before the code point and the offset
// reached when the fault was seen; the source is then left unchanged.
#include "foundation/location.h"
#include "foundation/string.h"

class CharacterSource
{
public:
    CharacterSource() = default;
    // A source at the given start (by default no file, line 0, column 0).
    explicit CharacterSource(const String& text, const Location& start = Location()) : _text(text), _location(start) {}
    // A source over a file's text at line 1, column 1, offset 0.
    CharacterSource(const String& text, const FileSystemObject& file) : _text(text), _location(file, 1, 1, 0) {}

    // The next code point with newline normalisation, or -1 at the end.
    int get();
    // As get(), also extending the span over the code point read.
    int get(Span& span);
    // One decoding step without newline normalisation (exact code points).
    int getCodePoint();

    const Location& location() const { return _location; }
    const String& text() const { return _text; }
    int offset() const { return _location.offset(); }
    bool atEnd() const { return _location.offset() >= _text.length(); }

private:
    String _text;
    Location _location;
};
