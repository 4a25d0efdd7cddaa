#pragma once
// ExceptionT<void> (alias `Exception`): the one failure type of the system.
// Its only content is the complete message; it is thrown and caught by
// value (`throw Exception("Invalid path")`), and only the program framework
// catches it, to print the message.
#include "foundation/string.h"

template <class T> class ExceptionT;
using Exception = ExceptionT<void>;

template <> class ExceptionT<void>
{
public:
    ExceptionT() = default;
    explicit ExceptionT(const String& message) : _message(message) {}

    const String& message() const { return _message; }

private:
    String _message;
};

// Raised by rational arithmetic for a zero denominator or divisor.
class ZeroDivideException : public Exception
{
public:
    ZeroDivideException() : Exception("Division by zero") {}
};

// Raised when quantities of different dimensions are added or subtracted.
class UnitMismatchException : public Exception
{
public:
    UnitMismatchException() : Exception("Unit mismatch") {}
};

// A text quoted in a message (a name, a string from an input) cut to its
// first `limit` bytes, ending in "...": a hostile input's text may run to
// megabytes, and the message must stay readable. Shorter texts pass
// unchanged; the cut never splits a UTF-8 sequence.
String abbreviated(const String& text, int limit = 200);
// A path in a message: whole up to the longest path the system opens.
String abbreviatedPath(const String& path);
// A text shown in a message with its control characters escaped (\n, \t,
// \r, else \xHH), so that a name or value holding them cannot split the
// one-line message or drive the terminal.
String escapedControls(const String& text);
