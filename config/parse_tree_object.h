#pragma once
// Base of every node the configuration parsers build: expressions, type
// specifiers and template argument lists. A node remembers the span of the
// source it was read from so that later checks can report a position; it
// never changes after parsing except for what resolution stores in it.
#include "foundation/handle.h"
#include "foundation/location.h"

class ParseTreeObject : public Handle::Body
{
public:
    explicit ParseTreeObject(const Span& span) : _span(span) { }
    const Span& span() const { return _span; }

private:
    Span _span;
};
