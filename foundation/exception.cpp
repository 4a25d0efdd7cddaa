#include "foundation/exception.h"

namespace {

// Linux refuses longer paths (PATH_MAX) with "File name too long".
constexpr int longestPath = 4096;

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

String abbreviated(const String& text, int limit)
{
    if (text.length() <= limit + 3)
        return text;
    int cut = limit;
    while (cut > 0 && isContinuationByte(text.data()[cut]))
        --cut;
    return text.slice(0, cut) + "...";
}

String abbreviatedPath(const String& path) { return abbreviated(path, longestPath); }
