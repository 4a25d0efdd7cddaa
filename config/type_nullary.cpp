/*
 * Gives each parameterless type a body without data members, shared through singletonOf, so
 * handles built in different places refer to the same type and can be compared directly, as the
 * conversion checks do. For the types with a raw form here, a value travels to storage through
 * storeRaw and back through valueFromRaw, rawSize says how many bytes that takes, and valueToText
 * formats from the stored bytes. A conversion may be declared at either end: by the target in
 * canConvertFrom and convertFrom, or by the source in canConvertTo and convertTo.
 */
#include "config/type_nullary.h"

#include "config/value.h"

#include <cstring>

namespace {

// Copies the bytes into a local, so no T object has to live at raw and its alignment does not
// matter to the copy. T must be trivially copyable, which is why String does not go through these
// helpers.
template <class T> T readRaw(const void* raw)
{
    T value;
    std::memcpy(&value, raw, sizeof(T));
    return value;
}

template <class T> void writeRaw(const T& value, void* raw) { std::memcpy(raw, &value, sizeof(T)); }

} // namespace

class IntegerTypeT<void>::Body : public Type::Body
{
public:
    String toString() const override { return "Integer"; }
    String valueToText(const void* raw, int, int, int, int) const override
    {
        return String(decimal(readRaw<int>(raw)));
    }
    int rawSize() const override { return 4; }
    void storeRaw(const Value& value, void* raw) const override { writeRaw<int>(value.integer(), raw); }
    Value valueFromRaw(const void* raw) const override { return Value(readRaw<int>(raw)); }
    Value defaultValue() const override { return Value(0); }
};

IntegerTypeT<void>::IntegerTypeT() : Type(singletonOf<Type, Body>()) {}

class BooleanTypeT<void>::Body : public Type::Body
{
public:
    String toString() const override { return "Boolean"; }
    String valueToText(const void* raw, int, int, int, int) const override
    {
        // Tests for nonzero, as valueFromRaw does, so a stored byte of 2 also reads as true,
        // although storeRaw writes just 0 or 1.
        return readRaw<unsigned char>(raw) != 0 ? String("true") : String("false");
    }
    int rawSize() const override { return 1; }
    void storeRaw(const Value& value, void* raw) const override
    {
        writeRaw<unsigned char>(value.boolean() ? 1 : 0, raw);
    }
    Value valueFromRaw(const void* raw) const override { return Value(readRaw<unsigned char>(raw) != 0); }
    Value defaultValue() const override { return Value(false); }
};

BooleanTypeT<void>::BooleanTypeT() : Type(singletonOf<Type, Body>()) {}

// Raw form: numerator then denominator, signed 32-bit each.
class RationalTypeT<void>::Body : public Type::Body
{
public:
    String toString() const override { return "Rational"; }
    String valueToText(const void* raw, int, int, int, int) const override
    {
        const int* parts = static_cast<const int*>(raw);
        // Both parts are printed even when the fraction is whole: stored parts 3 and 1 give 3/1,
        // because simplify works on values and plays no part here.
        return String(decimal(readRaw<int>(parts))) + "/" + decimal(readRaw<int>(parts + 1));
    }
    int rawSize() const override { return 8; }
    void storeRaw(const Value& value, void* raw) const override
    {
        int* parts = static_cast<int*>(raw);
        // The order must match valueFromRaw and valueToText: for 3/4 the 3 goes to offset 0 and
        // the 4 to offset 4.
        writeRaw<int>(value.rational().numerator(), parts);
        writeRaw<int>(value.rational().denominator(), parts + 1);
    }
    Value valueFromRaw(const void* raw) const override
    {
        const int* parts = static_cast<const int*>(raw);
        return Value(Rational(readRaw<int>(parts), readRaw<int>(parts + 1)));
    }
    Value defaultValue() const override { return Value(Rational()); }
    Value simplify(const Value& value) const override
    {
        const Rational& r = value.rational();
        // A whole fraction becomes an Integer value that keeps the span of the original, so 4/1
        // gives 4, while 1/2 is returned unchanged.
        if (r.isInteger())
            return Value(r.numerator(), value.span());
        return value;
    }
    // Declared on this side because the Integer body overrides no conversion method. The reason
    // string is left untouched on refusal.
    bool canConvertFrom(const Tyco& source, String&) const override { return source == IntegerType(); }
    Value convertFrom(const Value& value) const override { return Value(Rational(value.integer()), value.span()); }
    bool canConvertTo(const Tyco& target, String&) const override { return target == DoubleType(); }
    Value convertTo(const Tyco& target, const Value& value) const override
    {
        // A caller that did not ask canConvertTo first gets a default Value for a target other
        // than Double, not an error.
        if (target != DoubleType())
            return Value();
        return Value(value.rational().toDouble(), value.span());
    }
};

RationalTypeT<void>::RationalTypeT() : Type(singletonOf<Type, Body>()) {}

class DoubleType::Body : public Type::Body
{
public:
    String toString() const override { return "Double"; }
    // Accepts Integer alone. Rational to Double is declared by the Rational body instead, so
    // asking just the target would miss it.
    bool canConvertFrom(const Tyco& source, String&) const override { return source == IntegerType(); }
    Value convertFrom(const Value& value) const override
    {
        // A 32-bit integer fits in the 53-bit significand of an IEEE double, so this step loses
        // nothing.
        return Value(static_cast<double>(value.integer()), value.span());
    }
};

DoubleType::DoubleType() : Type(singletonOf<Type, Body>()) {}

String quotedString(const String& text)
{
    String quoted = "\"";
    for (unsigned char c : text) {
        // The backslash has to be escaped as well as the quote, or a text ending in a backslash
        // would appear to escape the closing quote. The text a"b becomes "a\"b"; other characters,
        // line breaks included, are copied as they are.
        if (c == '\\' || c == '"')
            quoted += "\\";
        quoted.append(&c, 1, 1);
    }
    return quoted + "\"";
}

// Raw form: one String object, constructed by the owner of the storage.
class StringTypeT<void>::Body : public Type::Body
{
public:
    String toString() const override { return "String"; }
    String valueToText(const void* raw, int, int, int, int) const override
    {
        return quotedString(*static_cast<const String*>(raw));
    }
    int rawSize() const override { return static_cast<int>(sizeof(String)); }
    // This is an assignment, not a construction: raw must already hold a live String, whose old
    // text is replaced. On bare bytes it would be undefined behaviour.
    void storeRaw(const Value& value, void* raw) const override { *static_cast<String*>(raw) = value.string(); }
    Value valueFromRaw(const void* raw) const override { return Value(*static_cast<const String*>(raw)); }
    Value defaultValue() const override { return Value(String()); }
};

StringTypeT<void>::StringTypeT() : Type(singletonOf<Type, Body>()) {}

// Overrides the name alone, so storage, default value and conversions are those of Type::Body.
class VoidTypeT<void>::Body : public Type::Body
{
public:
    String toString() const override { return "Void"; }
};

VoidTypeT<void>::VoidTypeT() : Type(singletonOf<Type, Body>()) {}

class FuncoTypeT<void>::Body : public Type::Body
{
public:
    String toString() const override { return "@FunctionConstructor"; }
};

FuncoTypeT<void>::FuncoTypeT() : Type(singletonOf<Type, Body>()) {}
