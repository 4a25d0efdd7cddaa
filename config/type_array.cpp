/*
 * Implements bounded integers and arrays, above all their raw storage and its text. An array takes
 * the element count from its indexer and the stride from its element type, and leaves each slot to
 * the element type, so nested arrays work by recursion. storeRaw and valueFromRaw convert between
 * a value and its bytes; valueToText works from the bytes and tries oneLineText before it breaks
 * lines. With an indexer other than LessThanType the raw operations throw.
 */
#include "config/type_array.h"

#include "config/type_hash.h"
#include "config/type_nullary.h"
#include "config/value.h"
#include "foundation/exception.h"

#include <cstring>

class LessThanType::Body : public Type::Body
{
public:
    explicit Body(int bound) : _bound(bound) {}

    String toString() const override { return String("LessThan<") + decimal(_bound) + ">"; }
    String valueToText(const void* raw, int, int, int, int) const override
    {
        int value;
        // Copied with memcpy because the raw address need not be aligned for an int.
        std::memcpy(&value, raw, sizeof value);
        return String(decimal(value));
    }
    // Must match the sizeof int that storeRaw and valueFromRaw copy, as an array uses it for its
    // stride.
    int rawSize() const override { return 4; }
    void storeRaw(const Value& value, void* raw) const override
    {
        const int v = value.integer();
        std::memcpy(raw, &v, sizeof v);
    }
    Value valueFromRaw(const void* raw) const override
    {
        int value;
        std::memcpy(&value, raw, sizeof value);
        return Value(value);
    }
    Value defaultValue() const override { return Value(0); }

    // Each LessThanType made from a bound has a body of its own, so hash and equality go by the
    // bound to make two with the same bound interchangeable.
    std::uint32_t hash() const override { return typeHashOf(this, {static_cast<std::uint32_t>(_bound)}); }
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const Body*>(other);
        return o != nullptr && o->_bound == _bound;
    }

    int bound() const { return _bound; }

private:
    int _bound;
};

LessThanType::LessThanType(int bound) : Type(new Body(bound)) {}
LessThanType::LessThanType(Body* body) : Type(body) {}
LessThanType LessThanType::of(const Tyco& tyco) { return LessThanType(tyco.as<Body>()); }
int LessThanType::bound() const { return to<Body>()->bound(); }

class ArrayType::Body : public Type::Body
{
public:
    Body(const Type& element, const Type& indexer) : _element(element), _indexer(indexer) {}

    const Type& element() const { return _element; }
    const Type& indexer() const { return _indexer; }

    String toString() const override { return _element.toString() + "[" + _indexer.toString() + "]"; }
    std::uint32_t hash() const override { return typeHashOf(this, {_element.hash(), _indexer.hash()}); }
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const Body*>(other);
        return o != nullptr && o->_element == _element && o->_indexer == _indexer;
    }

    // Four elements of type LessThan<3> take 4 * 4 = 16 bytes, and 16 is then the stride when this
    // array is itself an element.
    int rawSize() const override { return count() * _element.rawSize(); }

    // The value's elements at the element stride; elements beyond the bound
    // are ignored and the remaining slots get the element type's default.
    void storeRaw(const Value& value, void* raw) const override
    {
        const LessThanType bounded = LessThanType::of(_indexer);
        if (!bounded.valid())
            throw Exception("Don't know how many elements to deserialize.");
        const int n = bounded.bound();
        const int stride = _element.rawSize();
        auto* bytes = static_cast<unsigned char*>(raw);
        int i = 0;
        // With a bound of 4 and three 4-byte elements, this loop writes at offsets 0, 4 and 8, and
        // the loop below goes on from i = 3 to put the default at 12.
        for (const Value& element : value.elements()) {
            if (i == n)
                break;
            _element.storeRaw(element, bytes + static_cast<std::ptrdiff_t>(i) * stride);
            ++i;
        }
        const Value fallback = _element.defaultValue();
        for (; i < n; ++i)
            _element.storeRaw(fallback, bytes + static_cast<std::ptrdiff_t>(i) * stride);
    }

    Value valueFromRaw(const void* raw) const override
    {
        const int n = count();
        List<Value> elements;
        // Reads the full count of slots, so defaults that storeRaw filled in come back as
        // elements.
        for (int i = 0; i < n; ++i)
            elements.add(_element.valueFromRaw(elementAt(raw, i)));
        return Value(ArrayType(const_cast<Body*>(this)), elements);
    }

    String valueToText(const void* raw, int width, int column, int indent, int indentStep) const override;

private:
    // The number of elements in raw storage, fixed by a bounded indexer.
    int count() const
    {
        // The result is null for an indexer of another type, so even the raw size of such an array
        // cannot be asked.
        const LessThanType bounded = LessThanType::of(_indexer);
        if (!bounded.valid())
            throw Exception("Don't know how many elements to serialize.");
        return bounded.bound();
    }

    const void* elementAt(const void* raw, int i) const
    {
        return static_cast<const unsigned char*>(raw) + static_cast<std::ptrdiff_t>(i) * _element.rawSize();
    }

    // "{ a, b }" on the current line when it fits in `width`; false when an
    // element does not fit or asks for room of its own ("*").
    bool oneLineText(const void* raw, int n, int width, int column, String& text) const;

    Type _element;
    Type _indexer;
};

bool ArrayType::Body::oneLineText(const void* raw, int n, int width, int column, String& text) const
{
    text = "{ ";
    // Stays one more than the column reached if the brace were closed now: "{ 1, 2 }" at column 0
    // takes it through 5, 6 and 9, so that text of length 8 needs a width of 9.
    int running = column + 5;
    for (int i = 0; i < n; ++i) {
        if (running > width)
            return false;
        const int elementColumn = i > 0 ? running + 2 : running;
        // The indent of 0 makes a nested array that does not fit answer "*" instead of breaking
        // lines, and the one-line form is then given up here as well.
        const String elementText = _element.valueToText(elementAt(raw, i), width, elementColumn, 0, 0);
        if (elementText == String("*"))
            return false;
        if (i > 0)
            text += ", ";
        text += elementText;
        running = elementColumn + elementText.length();
    }
    // The check in the loop comes before each element, so the last one is measured here. On
    // failure text is left partly filled and the caller must not use it.
    if (running > width)
        return false;
    text += " }";
    return true;
}

// Trailing default elements are dropped; the rest go on one line when they
// fit, else one per line at the indent (an indent of 0 asks the caller for
// room with "*").
String ArrayType::Body::valueToText(const void* raw, int width, int column, int indent, int indentStep) const
{
    int n = count();
    const Value fallback = defaultOf(_element);
    // Only trailing defaults go, because one in the middle holds the position of what follows:
    // where 0 is the default, 0, 5, 0, 0 becomes { 0, 5 }.
    while (n > 0 && _element.valueFromRaw(elementAt(raw, n - 1)) == fallback)
        --n;
    if (n == 0)
        return "{ }";
    String text;
    if (oneLineText(raw, n, width, column, text))
        return text;
    if (indent == 0)
        return "*";
    text = "{\n";
    const String spaces = String(" ").repeat(indent);
    for (int i = 0; i < n; ++i) {
        const void* element = elementAt(raw, i);
        // Defaults left between other elements are shortened to "{ }" whatever the element type,
        // in this multi-line form only. The others get an indent one step deeper, so that nested
        // arrays can break lines in turn.
        const String elementText = _element.valueFromRaw(element) == fallback
            ? String("{ }")
            : _element.valueToText(element, width, indent + indentStep, indent + indentStep, indentStep);
        if (i > 0)
            text += ",\n";
        text += spaces + elementText;
    }
    return text + " }";
}

ArrayType::ArrayType(const Type& element, const Type& indexer) : Type(new Body(element, indexer)) {}
ArrayType::ArrayType(Body* body) : Type(body) {}
ArrayType ArrayType::of(const Tyco& tyco) { return ArrayType(tyco.as<Body>()); }
Type ArrayType::element() const { return to<Body>()->element(); }
Type ArrayType::indexer() const { return to<Body>()->indexer(); }
