#pragma once
// Positions in texts, and raising failures at them.
//
// A Location is a point in a text: its file (null when the text has none),
// line, column and byte offset. Its text is the file's path (or
// "(unknown path)") followed by (line,column); failures raised at it read
// text + ": " + message, and in the offset form also "(offset 0x........)"
// right after the message.
//
// A Span is a range of a source file from a start line and column to an end
// line and column. A span whose start line is -1 is empty: failures raised
// at it carry the message alone. The join (`+`) of two spans runs from the
// first's start to the second's end; an empty side gives the other.
#include "foundation/exception.h"
#include "foundation/file_system_object.h"
#include "foundation/string.h"

class Location
{
public:
    Location() = default; // no file, line 0, column 0, offset 0
    Location(const FileSystemObject& file, int line, int column, int offset = 0)
        : _file(file), _line(line), _column(column), _offset(offset)
    {}

    const FileSystemObject& file() const { return _file; }
    int line() const { return _line; }
    int column() const { return _column; }
    int offset() const { return _offset; }

    // Path text then (line,column).
    String toString() const;
    // Throws Exception(toString() + ": " + message).
    [[noreturn]] void throwError(const String& message) const;
    // Throws Exception(toString() + ": " + message + "(offset 0x" + 8 hex digits + ")").
    [[noreturn]] void throwErrorWithOffset(const String& message) const;

    // Cursor moves of a CharacterSource.
    void advanceColumn() { _column = static_cast<int>(static_cast<unsigned>(_column) + 1u); }
    void advanceLine()
    {
        _line = static_cast<int>(static_cast<unsigned>(_line) + 1u);
        _column = 1;
    }
    void setOffset(int offset) { _offset = offset; }

private:
    FileSystemObject _file;
    int _line = 0;
    int _column = 0;
    int _offset = 0;
};

class Span
{
public:
    Span() = default; // empty
    Span(const Location& start, const Location& end)
        : _file(start.file()), _startLine(start.line()), _startColumn(start.column()), _endLine(end.line()),
          _endColumn(end.column())
    {}
    Span(const FileSystemObject& file, int startLine, int startColumn, int endLine, int endColumn)
        : _file(file), _startLine(startLine), _startColumn(startColumn), _endLine(endLine), _endColumn(endColumn)
    {}

    bool empty() const { return _startLine == -1; }
    const FileSystemObject& file() const { return _file; }
    int startLine() const { return _startLine; }
    int startColumn() const { return _startColumn; }
    int endLine() const { return _endLine; }
    int endColumn() const { return _endColumn; }
    Location start() const { return Location(_file, _startLine, _startColumn); }
    Location end() const { return Location(_file, _endLine, _endColumn); }

    // Path text then (startLine,startColumn)-(endLine,endColumn).
    String toString() const;
    // Throws Exception(message) for an empty span, else toString() + ": " + message.
    [[noreturn]] void throwError(const String& message) const;

    // The join of two spans.
    friend Span operator+(const Span& a, const Span& b)
    {
        if (a.empty())
            return b;
        if (b.empty())
            return a;
        return Span(a._file, a._startLine, a._startColumn, b._endLine, b._endColumn);
    }
    Span& operator+=(const Span& other) { return *this = *this + other; }

    friend bool operator==(const Span&, const Span&) = default;

private:
    FileSystemObject _file;
    int _startLine = -1;
    int _startColumn = -1;
    int _endLine = -1;
    int _endColumn = -1;
};
