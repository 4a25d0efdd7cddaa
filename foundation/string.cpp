/*
 * Builds, slices, hashes, formats and converts byte strings. Building runs through append, which
 * decides whether new bytes go inline, into the shared body behind this string, or into a new
 * body; longer static text and longer slices bypass it and only set a pointer. The number
 * formatters first grow the string by zero bytes and then write into that tail. Both UTF-16
 * conversions make two passes, so the result is sized before it is written.
 */
#include "foundation/string.h"

#include "foundation/character_source.h"
#include "foundation/exception.h"

#include <algorithm>
#include <ostream>

namespace {

// |v| without overflow, also for the most negative value.
std::uint32_t magnitude(std::int32_t v)
{
    // The subtraction wraps modulo 2^32: -2147483648 converts to 2147483648, and 0 minus that is
    // 2147483648 again.
    return v < 0 ? 0u - static_cast<std::uint32_t>(v) : static_cast<std::uint32_t>(v);
}

int decimalDigits(std::uint32_t u)
{
    int n = 1;
    while (u >= 10) {
        u /= 10;
        ++n;
    }
    return n;
}

// These bounds must match encodeUtf8, since the UTF-16 constructor sizes its string with one and
// fills it with the other.
int utf8Length(std::uint32_t c)
{
    if (c < 0x80)
        return 1;
    if (c < 0x800)
        return 2;
    if (c < 0x10000)
        return 3;
    return 4;
}

// Code points above 0x10FFFF still take the four-byte pattern (each byte
// keeps its low eight bits); every decoder rejects the result.
int encodeUtf8(std::uint32_t c, unsigned char* out)
{
    auto byte = [](std::uint32_t v) { return static_cast<unsigned char>(v & 0xFF); };
    if (c < 0x80) {
        out[0] = byte(c);
        return 1;
    }
    if (c < 0x800) {
        out[0] = byte(0xC0 | (c >> 6));
        out[1] = byte(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        out[0] = byte(0xE0 | (c >> 12));
        out[1] = byte(0x80 | ((c >> 6) & 0x3F));
        out[2] = byte(0x80 | (c & 0x3F));
        return 3;
    }
    out[0] = byte(0xF0 | (c >> 18));
    out[1] = byte(0x80 | ((c >> 12) & 0x3F));
    out[2] = byte(0x80 | ((c >> 6) & 0x3F));
    out[3] = byte(0x80 | (c & 0x3F));
    return 4;
}

std::uint32_t stringTypeHash()
{
    static const std::uint32_t h = typeHash(typeid(String));
    return h;
}

[[noreturn]] void throwUtf16Error(int index, const char* expected, char16_t unit)
{
    throw Exception(String("String offset ") + hex(static_cast<std::uint32_t>(index), 8, true) + String(expected)
                    + hex(unit, 4, true));
}

} // namespace

int Decimal::length() const
{
    // The width counts the minus sign: decimal(-5, 3) has length 3 and is written as "-05". A
    // number longer than its width is not cut.
    const int digits = decimalDigits(magnitude(value)) + (value < 0 ? 1 : 0);
    return std::max(width, digits);
}

void Decimal::write(unsigned char* out) const
{
    const int n = length();
    std::uint32_t u = magnitude(value);
    int i = n;
    do {
        out[--i] = static_cast<unsigned char>('0' + u % 10);
        u /= 10;
    } while (u != 0);
    const int first = value < 0 ? 1 : 0;
    while (i > first)
        out[--i] = '0';
    if (value < 0)
        out[0] = '-';
}

int Hexadecimal::length() const { return std::max(digits, 0) + (prefix ? 2 : 0); }

void Hexadecimal::write(unsigned char* out) const
{
    if (prefix) {
        *out++ = '0';
        *out++ = 'x';
    }
    for (int i = 0; i < digits; ++i) {
        const int shift = 4 * (digits - 1 - i);
        // Shifting a 32-bit value by 32 or more is undefined, so digits above the eighth are zero:
        // with ten digits the first two have shifts 36 and 32.
        const std::uint32_t nibble = shift < 32 ? (value >> shift) & 0xF : 0;
        out[i] = static_cast<unsigned char>("0123456789ABCDEF"[nibble]);
    }
}

String::StringTemplate(const char* text) : String(std::string_view(text)) {}

String::StringTemplate(std::string_view text) : _length(0), _inline {}
{
    if (text.size() > static_cast<std::size_t>(INT32_MAX))
        throw std::bad_alloc();
    append(text.data(), static_cast<int>(text.size()), static_cast<int>(text.size()));
}

String::StringTemplate(const void* bytes, int length) : _length(0), _inline {} { append(bytes, length, length); }

String::StringTemplate(const Decimal& d) : _length(0), _inline {} { *this += d; }

String::StringTemplate(const Hexadecimal& h) : _length(0), _inline {} { *this += h; }

String String::staticText(const char* text, int length)
{
    String s;
    // Short text has to be copied, because data() reads the inline bytes for lengths up to 8 and
    // would ignore the pointer.
    if (length <= inlineCapacity) {
        s.append(text, length, length);
    } else {
        s._length = length;
        s._start = text;
    }
    return s;
}

String String::allocate(int length)
{
    String s;
    // Up to 8 bytes stay inline, so a pointer from writableData() then points into the string
    // object itself and does not follow a move.
    s.append(nullptr, length, 0);
    return s;
}

String String::codePoint(std::uint32_t c)
{
    String s;
    s.appendCodePoint(c);
    return s;
}

std::uint32_t String::hash() const
{
    return fnv::addBytes(fnv::addWord(fnv::basis, stringTypeHash()), data(), static_cast<std::size_t>(_length));
}

String String::slice(int offset, int length) const
{
    // The offset is clamped first so that the remaining length cannot be negative: slice(6, 100)
    // of 11 bytes gives offset 6 and length 5, copied inline.
    offset = std::clamp(offset, 0, _length);
    length = std::clamp(length, 0, _length - offset);
    if (length <= inlineCapacity)
        return String(data() + offset, length);
    String s;
    s._body = _body;
    s._length = length;
    s._start = _start + offset;
    return s;
}

void String::append(const void* source, int growth, int count)
{
    if (growth <= 0)
        return;
    static const unsigned char nothing = 0;
    count = source == nullptr ? 0 : std::clamp(count, 0, growth);
    const auto* src = source == nullptr ? &nothing : static_cast<const unsigned char*>(source);
    int a = _length;
    if (growth > INT32_MAX - a)
        throw std::bad_alloc();
    const int n = a + growth;

    if (a <= inlineCapacity) {
        if (n <= inlineCapacity) {
            if (count > 0)
                std::memmove(_inline + a, src, static_cast<std::size_t>(count));
            std::memset(_inline + a + count, 0, static_cast<std::size_t>(growth - count));
            _length = n;
            return;
        }
    } else if (_body.valid() && _body.size() != 0) {
        Storage::Body* body = _body.body();
        unsigned char* base = body->elements();
        const unsigned char* mine = reinterpret_cast<const unsigned char*>(_start);
        const int used = body->size();
        const int after = used - static_cast<int>(mine + a - base); // body bytes after this string
        // Another string already appended bytes here: take over those equal
        // to the source instead of copying.
        const int k = std::min(count, after);
        // Example: "hello wor", sliced from an 11-byte body "hello world", has 2 bytes after it;
        // appending "ld!!" finds "ld" there, moves a to 11 and leaves "!!" to write. On a mismatch
        // nothing is taken over and a new body is made.
        if (k > 0 && std::memcmp(mine + a, src, static_cast<std::size_t>(k)) == 0) {
            a += k;
            src += k;
            count -= k;
        }
        const int remaining = n - a;
        // Growing in place needs enough unused room and a string that now ends exactly at the used
        // end; otherwise the write would land on bytes another string may see.
        if (body->count() - used >= remaining && mine + a == base + used) {
            if (count > 0)
                std::memcpy(base + used, src, static_cast<std::size_t>(count));
            // The bytes beyond the used end are still the zeros of the
            // body's creation.
            body->setSize(used + remaining);
            _length = n;
            return;
        }
    }

    // A new body for all n bytes: this string's a bytes, then the source.
    Storage grown;
    static_cast<Handle&>(grown) = Handle(Storage::Body::create(Storage::Body::capacityFor(n)));
    unsigned char* p = grown.data();
    // Here a may include bytes taken over past _length, which the old body also holds. data()
    // picks its source by the old _length, so _length is updated last.
    std::memcpy(p, data(), static_cast<std::size_t>(a));
    if (count > 0)
        std::memcpy(p + a, src, static_cast<std::size_t>(count));
    grown.body()->setSize(n);
    // The old body is let go only after both copies, since the source may lie in it, as in s += s.
    // Setting _start also overwrites the inline bytes, which share its storage.
    _body = std::move(grown);
    _start = reinterpret_cast<const char*>(p);
    _length = n;
}

String& String::operator+=(const Decimal& d)
{
    const int a = _length;
    const int n = d.length();
    // With a count of 0 no existing bytes are taken over, so the n new bytes belong to this string
    // alone and can be written directly. The tail is looked up after the append, which may have
    // moved the bytes.
    append(nullptr, n, 0);
    d.write(tail(a));
    return *this;
}

String& String::operator+=(const Hexadecimal& h)
{
    const int a = _length;
    const int n = h.length();
    append(nullptr, n, 0);
    h.write(tail(a));
    return *this;
}

void String::appendCodePoint(std::uint32_t c)
{
    unsigned char bytes[4];
    const int n = encodeUtf8(c, bytes);
    append(bytes, n, n);
}

String String::repeat(int n) const
{
    if (n <= 0)
        return String();
    String r = *this;
    for (int i = 1; i < n; ++i)
        r.append(data(), _length, _length);
    return r;
}

String::StringTemplate(const char16_t* utf16) : _length(0), _inline {}
{
    // First pass: validate and measure.
    std::int64_t total = 0;
    for (int i = 0; utf16[i] != 0; ++i) {
        const char16_t unit = utf16[i];
        if (unit >= 0xDC00 && unit <= 0xDFFF)
            throwUtf16Error(i, ": expected 0x0000..0xDBFF or 0xE000..0xFFFF, found ", unit);
        if (unit >= 0xD800 && unit <= 0xDBFF) {
            ++i;
            // After a high surrogate at the end of the text this reads the terminating 0, which
            // fails the range check, so the scan never passes the terminator.
            const char16_t low = utf16[i];
            if (low < 0xDC00 || low > 0xDFFF)
                throwUtf16Error(i, ": expected 0xDC00..0xDFFF, found ", low);
            total += 4;
        } else {
            total += utf8Length(unit);
        }
        if (total > INT32_MAX)
            throw std::bad_alloc();
    }
    // Second pass: encode into a string of exactly that length.
    String s = allocate(static_cast<int>(total));
    unsigned char* out = s.writableData();
    for (int i = 0; utf16[i] != 0; ++i) {
        std::uint32_t c = utf16[i];
        if (c >= 0xD800 && c <= 0xDBFF) {
            ++i;
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(utf16[i]) - 0xDC00);
        }
        out += encodeUtf8(c, out);
    }
    *this = std::move(s);
}

// Code points are taken exactly as decoded: line ends are not normalised.
Array<char16_t> String::toUtf16() const
{
    // Starts at 1 for the terminating 0, so an empty string still yields one unit.
    std::int64_t units = 1;
    for (CharacterSource s(*this);;) {
        const int c = s.getCodePoint();
        if (c < 0)
            break;
        units += c >= 0x10000 ? 2 : 1;
    }
    if (units > INT32_MAX)
        throw std::bad_alloc();
    Array<char16_t> result(static_cast<int>(units));
    char16_t* out = result.data();
    for (CharacterSource s(*this);;) {
        const int c = s.getCodePoint();
        if (c < 0)
            break;
        const auto u = static_cast<std::uint32_t>(c);
        // For 0x1F600 the offset 0xF600 splits into 0x3D and 0x200, giving D83D DE00.
        if (u >= 0x10000) {
            *out++ = static_cast<char16_t>(0xD800 | (((u - 0x10000) >> 10) & 0x3FF));
            *out++ = static_cast<char16_t>(0xDC00 | (u & 0x3FF));
        } else {
            *out++ = static_cast<char16_t>(u);
        }
    }
    *out = 0;
    return result;
}

std::ostream& operator<<(std::ostream& stream, const String& s) { return stream << s.view(); }

bool endsWithIgnoringCase(std::string_view text, std::string_view suffix)
{
    if (text.size() < suffix.size())
        return false;
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        // Only the text is folded, so an upper-case letter in the suffix never matches.
        const char c = tail[i] >= 'A' && tail[i] <= 'Z' ? static_cast<char>(tail[i] + 32) : tail[i];
        if (c != suffix[i])
            return false;
    }
    return true;
}
