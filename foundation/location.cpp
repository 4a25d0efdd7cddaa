/*
 * Builds the position texts of points and ranges and throws them, joined to a message, as
 * Exceptions.
 */
#include "foundation/location.h"

String Location::toString() const { return _file.path() + "(" + decimal(_line) + "," + decimal(_column) + ")"; }

void Location::throwError(const String& message) const { throw Exception(toString() + ": " + message); }

void Location::throwErrorWithOffset(const String& message) const
{
    // A negative offset wraps modulo 2^32, so -1 becomes 0xFFFFFFFF.
    throw Exception(toString() + ": " + message + "(offset " + hex(static_cast<std::uint32_t>(_offset), 8, true) + ")");
}

String Span::toString() const
{
    return _file.path() + "(" + decimal(_startLine) + "," + decimal(_startColumn) + ")-(" + decimal(_endLine) + ","
        + decimal(_endColumn) + ")";
}

void Span::throwError(const String& message) const
{
    // Without this branch a default span would put its -1 coordinates before the message.
    if (empty())
        throw Exception(message);
    throw Exception(toString() + ": " + message);
}
