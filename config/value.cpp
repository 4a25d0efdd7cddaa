/*
 * Builds values from native data, hands payloads back in typed form and runs conversions with
 * their error messages. tryConvert asks the target first and converts after a yes; convertedTo
 * raises a refusal as an error, and defaultOf sends the empty structured value down the same path.
 */
#include "config/value.h"

#include <string>

#include "config/identifier.h"
#include "config/lvalue.h"
#include "config/type_concrete.h"
#include "config/type_lvalue.h"
#include "config/type_nullary.h"
#include "config/type_structured.h"

Value::ValueT(const Tyco& type, const Handle& payload, const Span& span) : _type(type), _payload(payload), _span(span)
{}

Value::ValueT(int value, const Span& span) : ValueT(IntegerType(), Any(value), span) {}

Value::ValueT(bool value, const Span& span) : ValueT(BooleanType(), Any(value), span) {}

Value::ValueT(const Rational& value, const Span& span) : ValueT(RationalType(), Any(value), span) {}

Value::ValueT(double value, const Span& span) : ValueT(DoubleType(), Any(value), span) {}

Value::ValueT(const String& value, const Span& span) : ValueT(StringType(), Any(value), span) {}

Value::ValueT(const char* value, const Span& span) : ValueT(String(value), span) {}

Value::ValueT(const Concrete& value, const Span& span) : ValueT(ConcreteType::of(value), Any(value), span) {}

Value::ValueT(const LValue& value, const Tyco& lValueType, const Span& span) : ValueT(lValueType, Any(value), span) {}

const Concrete& Value::concrete() const { return get<Concrete>(); }

const LValue& Value::lValue() const { return get<LValue>(); }

// Points a table handle at the payload itself. Nothing here checks what the payload is, so the
// caller must know that the value is structured.
Value::MemberTable Value::members() const
{
    MemberTable table;
    static_cast<Handle&>(table) = _payload;
    return table;
}

List<Value> Value::elements() const
{
    List<Value> list;
    static_cast<Handle&>(list) = _payload;
    return list;
}

// Spans are not compared: the same value from two places in the source is equal.
bool operator==(const Value& a, const Value& b) { return a._type == b._type && a._payload == b._payload; }

Value Value::simplify() const
{
    const Type type = Type::of(_type);
    return type.valid() ? type.simplify(*this) : *this;
}

Value Value::rValue() const
{
    if (!LValueType::of(_type).valid())
        return *this;
    return lValue().get().withSpan(_span);
}

void Value::checkStringLength(std::int64_t length, const Span& span)
{
    // The limit itself is allowed: 16777216 bytes pass, 16777217 throw.
    if (length <= stringLengthLimit)
        return;
    span.throwError("String too long: " + String(std::to_string(length)) + " bytes, more than the "
                    + String(std::to_string(stringLengthLimit)) + " a string can hold.");
}

ValueT<void> Value::tryConvert(const Tyco& target, String& message) const
{
    String reason;
    if (target.convertibleFrom(_type, reason))
        return target.convert(*this);
    message = "No conversion";
    const String source = _type.valid() ? abbreviated(_type.toString()) : String();
    // A nameless structured type prints as an empty string, so "from type" is dropped for it.
    if (!source.empty())
        message += " from type " + source;
    message += " to type " + abbreviated(target.toString()) + " is available";
    message += reason.empty() ? String(".") : ": " + reason;
    return Value();
}

Value Value::convertedTo(const Tyco& target) const
{
    String message;
    const Value converted = tryConvert(target, message);
    // The message is the sign of refusal: tryConvert writes it only when refusing, and then it is
    // not empty.
    if (!message.empty())
        _span.throwError(message);
    return converted;
}

const Value& emptyStructureValue()
{
    static const Value single(StructuredType::empty(), Handle());
    return single;
}

Value defaultOf(const Tyco& type)
{
    String message;
    // The refusal message is dropped; a type that refuses the conversion yields a value of that
    // type without a payload.
    const Value fallback = emptyStructureValue().tryConvert(type, message);
    return Value(type, fallback.payload());
}
