#pragma once
// System error texts and failures of system calls.
//
// The system text of a code is the C library's text for that errno value.
// Code 0 and `systemCode::fail` read as "Unspecified error";
// `systemCode::outOfMemory` reads as the text of ENOMEM.
//
// A failed call is reported as Exception(context + " : " + system text),
// or the system text alone for an empty context, with errno read before
// anything else is done:
//
//     if (fd < 0)
//         throw systemError("Opening file " + file.path());
#include "foundation/exception.h"
#include "foundation/string.h"

namespace systemCode {
// The two failure codes the programs name besides errno values.
constexpr int fail = static_cast<int>(0x80004005u); // unspecified failure
constexpr int outOfMemory = static_cast<int>(0x8007000Eu); // out of memory
} // namespace systemCode

String systemText(int code);

// The exception for a failed call: context + " : " + systemText(code).
Exception systemError(const String& context, int code);
// As above with the current errno (read first).
Exception systemError(const String& context);
[[noreturn]] void throwSystemError(const String& context);
