/*
 * Prepares texts for one-line messages, by shortening them or by making control characters
 * visible.
 */
#include "foundation/exception.h"

#include <algorithm>
#include <string>

namespace {

// Linux refuses longer paths (PATH_MAX) with "File name too long".
constexpr int longestPath = 4096;

bool isContinuationByte(unsigned char c) { return (c & 0xC0) == 0x80; }

} // namespace

String abbreviated(const String& text, int limit)
{
    // With limit 200, a text of 203 bytes stays whole, since cutting it and adding the dots would
    // save nothing.
    if (text.length() <= limit + 3)
        return text;
    int cut = limit;
    // The byte at the cut is the first one dropped. If it continues a character, the cut moves
    // back to that character's lead byte.
    while (cut > 0 && isContinuationByte(text.data()[cut]))
        --cut;
    return text.slice(0, cut) + "...";
}

String abbreviatedPath(const String& path) { return abbreviated(path, longestPath); }

// Existing backslashes are not doubled, so the result cannot be reliably turned back.
String escapedControls(const String& text)
{
    const auto isControl = [](unsigned char c) { return c < 0x20 || c == 0x7F; };
    const unsigned char* const bytes = text.data();
    if (std::none_of(bytes, bytes + text.length(), isControl))
        return text;
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string shown;
    for (int i = 0; i < text.length(); ++i) {
        const unsigned char c = bytes[i];
        if (!isControl(c))
            shown += static_cast<char>(c);
        else if (c == '\n')
            shown += "\\n";
        else if (c == '\t')
            shown += "\\t";
        else if (c == '\r')
            shown += "\\r";
        else
            shown += std::string("\\x") + digits[c >> 4] + digits[c & 15];
    }
    return String(std::string_view(shown));
}
