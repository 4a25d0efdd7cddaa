#pragma once
// ValueT<void> (alias `Value`): a value of the configuration language, a
// small record copied by value: its type, its payload and the span of the
// source it came from (empty when the system made it).
//
// Payloads by type: Integer, Boolean, Rational, Double and String hold an
// `Any` of int, bool, Rational, double and String; a dimensioned quantity an
// `Any` of Concrete; an lvalue an `Any` of LValue. A structured value holds
// its member table (a HashTable from identifier to value; positional members
// under the decimal text of their position), arrays and tuples a List of
// their element values, a function value an OverloadSet.
//
// The empty value has no type, no payload and an empty span; operations
// with no answer return it. Values are immutable: conversions make new ones.
#include "config/tyco.h"
#include "foundation/any.h"
#include "foundation/hash_table.h"
#include "foundation/list.h"
#include "foundation/location.h"
#include "foundation/rational.h"
#include "foundation/string.h"

#include <cstdint>

template <class T> class IdentifierT;
using Identifier = IdentifierT<void>;
template <class T> class ConcreteTemplate;
using Concrete = ConcreteTemplate<Rational>;
template <class T> class LValueT;
using LValue = LValueT<void>;

template <class T> class ValueT;

template <> class ValueT<void>
{
public:
    using MemberTable = HashTable<Identifier, ValueT>;

    // The longest String value: 16 MB is far beyond any configuration, and
    // a string that would grow past it fails before anything is allocated.
    static constexpr std::int64_t stringLengthLimit = std::int64_t(1) << 24;
    // Fails at the span when a string of `length` bytes would be too long.
    static void checkStringLength(std::int64_t length, const Span& span);

    ValueT() = default; // the empty value
    ValueT(const Tyco& type, const Handle& payload, const Span& span = Span());
    explicit ValueT(int value, const Span& span = Span());
    explicit ValueT(bool value, const Span& span = Span());
    explicit ValueT(const Rational& value, const Span& span = Span());
    explicit ValueT(double value, const Span& span = Span());
    explicit ValueT(const String& value, const Span& span = Span());
    explicit ValueT(const char* value, const Span& span = Span());
    explicit ValueT(const Concrete& value, const Span& span = Span());
    explicit ValueT(const LValue& value, const Tyco& lValueType, const Span& span = Span());

    // Whether this is a value at all (the empty value has no type).
    bool valid() const { return _type.valid(); }
    const Tyco& type() const { return _type; }
    const Handle& payload() const { return _payload; }
    const Span& span() const { return _span; }
    ValueT withSpan(const Span& span) const { return ValueT(_type, _payload, span); }

    // Payloads as their native data; the caller knows the value's type.
    template <class T> const T& get() const { return static_cast<const Any&>(_payload).value<T>(); }
    int integer() const { return get<int>(); }
    bool boolean() const { return get<bool>(); }
    const Rational& rational() const { return get<Rational>(); }
    double toDouble() const { return get<double>(); }
    const String& string() const { return get<String>(); }
    const Concrete& concrete() const;
    const LValue& lValue() const;
    // The member table of a structured value (null for one without).
    MemberTable members() const;
    // The elements of an array or tuple value (empty when it has none).
    List<ValueT> elements() const;

    // Same type (identity or equality) and equal payloads (both absent, the
    // same object, or equal by the payload's comparison).
    friend bool operator==(const ValueT& a, const ValueT& b);

    // The canonical form by the value's type (a Rational n/1 becomes the
    // Integer n, a dimensionless quantity a Rational).
    ValueT simplify() const;
    // For an lvalue, the stored value it names with this value's span;
    // any other value unchanged.
    ValueT rValue() const;
    // The value converted to `target`, or the empty value with the refusal
    // message left in `message`.
    ValueT tryConvert(const Tyco& target, String& message) const;
    // As tryConvert, but a refusal is raised at this value's span.
    ValueT convertedTo(const Tyco& target) const;

private:
    Tyco _type;
    Handle _payload;
    Span _span;
};

// The structured value with no members and no payload: the empty structured
// literal, and the default of whatever type it is converted to.
const Value& emptyStructureValue();

// A value of the type whose payload is that of the empty structured value
// converted to it (the type's default payload).
Value defaultOf(const Tyco& type);
