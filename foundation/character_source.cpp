/*
 * Decodes UTF-8 strictly while tracking the position. getCodePoint decodes one code point, get
 * folds line ends on top of it, and the span overload wraps get. Decoding moves a local offset,
 * and the location is stored only once the code point is accepted.
 */
#include "foundation/character_source.h"

namespace {

String foundText(unsigned char byte) { return String("0x") + hex(byte, 2, false); }

} // namespace

int CharacterSource::getCodePoint()
{
    const int length = _text.length();
    int offset = _location.offset();
    if (offset >= length)
        return -1;
    const unsigned char* bytes = _text.data();
    // Failures name the position before the code point and the offset
    // reached when the fault was seen.
    auto fail = [&](const String& message) {
        Location(_location.file(), _location.line(), _location.column(), offset).throwErrorWithOffset(message);
    };
    auto continuation = [&]() -> std::uint32_t {
        if (offset >= length)
            fail(String("Expected 0x80..0xBF, found ") + "end of string");
        // The offset passes the byte before the check, so a failure names the position just after
        // the bad byte.
        const unsigned char b = bytes[offset++];
        if (b < 0x80 || b > 0xBF)
            fail(String("Expected 0x80..0xBF, found ") + foundText(b));
        return b & 0x3Fu;
    };

    const unsigned char lead = bytes[offset++];
    std::uint32_t c = 0;
    if (lead < 0x80) {
        c = lead;
    } else if (lead < 0xC0 || lead >= 0xF8) {
        fail(String("Expected 0x00..0x7F or 0xC0..0xF7, found ") + foundText(lead));
    } else if (lead < 0xE0) {
        // The lead gives the high bits, each continuation six more: C3 A9 gives 3 << 6 | 0x29 =
        // 0xE9. C0 80 would give 0, which fits one byte, so it is refused.
        c = (lead & 0x1Fu) << 6;
        c |= continuation();
        if (c < 0x80)
            fail("Overlong encoding");
    } else if (lead < 0xF0) {
        c = (lead & 0x0Fu) << 12;
        c |= continuation() << 6;
        c |= continuation();
        if (c < 0x800)
            fail("Overlong encoding");
        if (c >= 0xD800 && c <= 0xDFFF)
            fail("Unexpected surrogate");
    } else {
        c = (lead & 0x07u) << 18;
        c |= continuation() << 12;
        c |= continuation() << 6;
        c |= continuation();
        if (c < 0x10000)
            fail("Overlong encoding");
        if (c > 0x10FFFF)
            fail("Code point too high");
    }
    _location.setOffset(offset);
    _location.advanceColumn();
    return static_cast<int>(c);
}

int CharacterSource::get()
{
    const int c = getCodePoint();
    if (c != 0x0A && c != 0x0D)
        return c;
    // The partner of a two-character line end is one byte (LF or CR).
    const int partner = c == 0x0A ? 0x0D : 0x0A;
    const int offset = _location.offset();
    // Only the opposite character pairs up: CR LF LF is read as CR LF, then LF, two line ends.
    if (offset < _text.length() && _text[offset] == partner)
        _location.setOffset(offset + 1);
    _location.advanceLine();
    return 0x0A;
}

int CharacterSource::get(Span& span)
{
    const Location before = _location;
    const int c = get();
    // At the end of the text the span stays as it was. A two-character line end is covered whole.
    if (c >= 0)
        span += Span(before, _location);
    return c;
}
