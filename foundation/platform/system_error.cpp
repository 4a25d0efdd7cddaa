/*
 * Builds exceptions from error codes: systemText() finds the words, and the systemError() forms
 * put the context before them. The forms without a code read errno and pass it on.
 */
#include "foundation/platform/system_error.h"

#include <cerrno>
#include <cstring>

String systemText(int code)
{
    if (code == 0 || code == systemCode::fail)
        return "Unspecified error";
    if (code == systemCode::outOfMemory)
        code = ENOMEM;
    // The GNU and the XSI strerror_r differ; strerror is enough for a
    // single-threaded program.
    const char* text = std::strerror(code);
    if (text == nullptr)
        return String("Error code: ") + hex(static_cast<std::uint32_t>(code), 8, true);
    return String(text);
}

Exception systemError(const String& context, int code)
{
    const String text = systemText(code);
    if (context.empty())
        return Exception(text);
    return Exception(context + " : " + text);
}

Exception systemError(const String& context)
{
    // Copied first, because the calls that build the text may themselves change errno.
    const int code = errno;
    return systemError(context, code);
}

void throwSystemError(const String& context)
{
    const int code = errno;
    throw systemError(context, code);
}
