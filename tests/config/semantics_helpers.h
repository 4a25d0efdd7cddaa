#pragma once
// Helpers for the tests of types, values and functions: texts as standard
// strings, and the complete message of a failure.
#include "foundation/string.h"
#include "tests/support/failure.h"

#include <string>

inline std::string str(const String& text) { return std::string(text.view()); }
