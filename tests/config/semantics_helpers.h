#pragma once
// Helpers for the tests of types, values and functions: texts as standard
// strings, and the complete message of a failure.
#include "foundation/exception.h"
#include "foundation/string.h"

#include <string>

inline std::string str(const String& text) { return std::string(text.view()); }

// The message of the Exception that `f` throws, or "<no failure>".
template<class F> std::string failureOf(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        return str(e.message());
    }
    return "<no failure>";
}
