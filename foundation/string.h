#pragma once
// StringTemplate<unsigned char> (alias `String`): the byte string of the
// whole system, holding UTF-8 text by convention (nothing validates it).
//
// Storage, in three words: the length; a handle to a growable byte body
// (null when the string has none); and either up to 8 bytes inline or a
// pointer to the string's first byte. So:
//   - strings of 8 bytes or fewer live inline and own nothing;
//   - a string literal longer than 8 bytes only points at the literal;
//   - longer strings share a body with their copies, slices and with the
//     strings that were extended from a common prefix; each has its own
//     first-byte pointer and length into the body.
// A string writes only bytes beyond its body's used end (bytes another
// string may see are never changed), so every string keeps its value.
//
//     String a = "literal";                  // no allocation
//     String b = a + ": " + decimal(42, 3);  // "literal: 042"
//     String c(std::string_view(text));      // copies
//     c.data(), c.length(), c[i], c.view()   // bytes out
//
// Formatters: `decimal(value, minimumWidth)` and `hex(value, digits,
// prefix)`. UTF-8 encoding of code points with `appendCodePoint`;
// conversion to and from NUL-terminated UTF-16 (used by a Windows build)
// with `toUtf16()` and the `char16_t*` constructor.
#include "foundation/array.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <iosfwd>
#include <string>
#include <string_view>

// Whether `text` ends in `suffix` (written in lower case), the letters A to
// Z of the text taken as a to z: file names by their extension.
bool endsWithIgnoringCase(std::string_view text, std::string_view suffix);

// A signed 32-bit value written in decimal with at least `width`
// characters: a minus sign first when negative, then zeros, then digits.
struct Decimal
{
    std::int32_t value = 0;
    int width = 0;

    int length() const;
    void write(unsigned char* out) const; // writes length() bytes
};
inline Decimal decimal(std::int32_t value, int width = 0) { return Decimal{value, width}; }

// An unsigned 32-bit value written as exactly `digits` upper-case
// hexadecimal digits (higher digits are dropped), after "0x" if `prefix`.
struct Hexadecimal
{
    std::uint32_t value = 0;
    int digits = 8;
    bool prefix = true;

    int length() const;
    void write(unsigned char* out) const;
};
inline Hexadecimal hex(std::uint32_t value, int digits = 8, bool prefix = true)
{
    return Hexadecimal{value, digits, prefix};
}

template <class T> class StringTemplate;
using String = StringTemplate<unsigned char>;

template <> class StringTemplate<unsigned char>
{
public:
    using Storage = AppendableArray<unsigned char>;
    static constexpr int inlineCapacity = 8;

    StringTemplate() noexcept : _length(0), _inline {} {}

    // A string literal: up to 8 bytes are copied inline, a longer literal
    // is only pointed at. Only texts with static storage are accepted here;
    // use the explicit constructors for any other text.
    template <std::size_t N> consteval StringTemplate(const char (&text)[N]) : _length(0), _inline {}
    {
        int n = 0;
        while (n < static_cast<int>(N) && text[n] != 0)
            ++n;
        _length = n;
        if (n <= inlineCapacity) {
            for (int i = 0; i < n; ++i)
                _inline[i] = static_cast<unsigned char>(text[i]);
        } else {
            _start = text;
        }
    }

    // Copies of a NUL-terminated text, a view or a byte range.
    explicit StringTemplate(const char* text);
    explicit StringTemplate(std::string_view text);
    StringTemplate(const void* bytes, int length);

    // The formatted number (allocates exactly its length).
    StringTemplate(const Decimal& d);
    StringTemplate(const Hexadecimal& h);

    // A NUL-terminated UTF-16 text, validated: a lone or reversed surrogate
    // fails with an ExceptionT naming the unit's offset.
    explicit StringTemplate(const char16_t* utf16);

    // Points at bytes that outlive every copy (static text); no copy.
    static StringTemplate staticText(const char* text, int length);
    // `length` zero bytes in a body of its own, to be filled through
    // `writableData()` before the string is shared.
    static StringTemplate allocate(int length);
    // The UTF-8 encoding of one code point.
    static StringTemplate codePoint(std::uint32_t c);

    StringTemplate(const StringTemplate& other) : _length(other._length), _body(other._body), _inline {}
    {
        copyWord(other);
    }
    StringTemplate(StringTemplate&& other) noexcept : _length(other._length), _body(std::move(other._body)), _inline {}
    {
        copyWord(other);
        other.clear();
    }
    StringTemplate& operator=(const StringTemplate& other)
    {
        if (this != &other) {
            _body = other._body;
            _length = other._length;
            copyWord(other);
        }
        return *this;
    }
    StringTemplate& operator=(StringTemplate&& other) noexcept
    {
        if (this != &other) {
            _body = std::move(other._body);
            _length = other._length;
            copyWord(other);
            other.clear();
        }
        return *this;
    }

    int length() const { return _length; }
    bool empty() const { return _length == 0; }
    const unsigned char* data() const
    {
        return _length <= inlineCapacity ? _inline : reinterpret_cast<const unsigned char*>(_start);
    }
    const char* chars() const { return reinterpret_cast<const char*>(data()); }
    // Writable bytes of a string made by `allocate` and not yet shared.
    unsigned char* writableData() { return const_cast<unsigned char*>(data()); }
    unsigned char operator[](int i) const { return data()[i]; }
    const unsigned char* begin() const { return data(); }
    const unsigned char* end() const { return data() + _length; }
    std::string_view view() const { return std::string_view(chars(), static_cast<std::size_t>(_length)); }
    std::string toStdString() const { return std::string(view()); }

    // The body this string uses (null for inline and static text).
    const Storage& storage() const { return _body; }

    // FNV-1a of the type's hash, then every byte.
    std::uint32_t hash() const;

    friend bool operator==(const StringTemplate& a, const StringTemplate& b)
    {
        return a._length == b._length && std::memcmp(a.data(), b.data(), static_cast<std::size_t>(a._length)) == 0;
    }
    // Byte-wise order (for sorted output; no collation).
    friend bool operator<(const StringTemplate& a, const StringTemplate& b) { return a.view() < b.view(); }

    // `length` bytes from `offset` (both clamped to the string). Short
    // slices are copied inline; longer ones share this string's storage.
    StringTemplate slice(int offset, int length) const;
    StringTemplate slice(int offset) const { return slice(offset, _length - offset); }

    // The core of all building: grows the string by `growth` bytes, of which
    // the first `count` are copied from `source`; the rest are zero. Extends
    // a shared body in place where this string ends at its used end (or
    // where the body already holds the same bytes after this string), and
    // otherwise copies into a new body sized by the allocation rule.
    void append(const void* source, int growth, int count);

    StringTemplate& operator+=(const StringTemplate& s)
    {
        append(s.data(), s._length, s._length);
        return *this;
    }
    StringTemplate& operator+=(const Decimal& d);
    StringTemplate& operator+=(const Hexadecimal& h);
    void appendCodePoint(std::uint32_t c);

    friend StringTemplate operator+(const StringTemplate& a, const StringTemplate& b)
    {
        StringTemplate r = a;
        r += b;
        return r;
    }
    friend StringTemplate operator+(const StringTemplate& a, const Decimal& d)
    {
        StringTemplate r = a;
        r += d;
        return r;
    }
    friend StringTemplate operator+(const StringTemplate& a, const Hexadecimal& h)
    {
        StringTemplate r = a;
        r += h;
        return r;
    }

    // The string n times; empty for n <= 0.
    StringTemplate repeat(int n) const;
    friend StringTemplate operator*(const StringTemplate& s, int n) { return s.repeat(n); }

    // UTF-16 units and a terminating 0; invalid UTF-8 fails with the
    // decoding errors of CharacterSource.
    Array<char16_t> toUtf16() const;

private:
    void clear() noexcept
    {
        _length = 0;
        for (auto& b : _inline)
            b = 0;
    }
    void copyWord(const StringTemplate& other)
    {
        if (other._length <= inlineCapacity) {
            for (int i = 0; i < inlineCapacity; ++i)
                _inline[i] = other._inline[i];
        } else {
            _start = other._start;
        }
    }
    unsigned char* tail(int fromLength) { return writableData() + fromLength; }

    std::int32_t _length;
    Storage _body;
    union
    {
        const char* _start; // length > 8
        unsigned char _inline[inlineCapacity]; // length <= 8
    };
};

std::ostream& operator<<(std::ostream& stream, const String& s);

// For standard containers: the string's own FNV-1a hash.
template <> struct std::hash<String>
{
    std::size_t operator()(const String& s) const noexcept { return s.hash(); }
};
