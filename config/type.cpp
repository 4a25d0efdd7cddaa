/*
 * Supplies the neutral answers of a type that overrides nothing, and the rule for converting
 * between tycos. convertibleFrom decides and can give a reason; convert does the work in the same
 * order: same type, empty structured value, target's side, source's side. A conversion that finds
 * no way gives an empty Value, though a type's own convertTo may throw.
 */
#include "config/type.h"

#include "config/value.h"

Tyco Type::Body::memberType(const Identifier&) const { return Tyco(); }

String Type::Body::valueToText(const void*, int, int, int, int) const { return String(); }

void Type::Body::storeRaw(const Value&, void*) const {}

Value Type::Body::defaultValue() const { return Value(); }

Value Type::Body::valueFromRaw(const void*) const { return Value(); }

Value Type::Body::simplify(const Value& value) const { return value; }

bool Type::Body::canConvertFrom(const Tyco&, String&) const { return false; }

bool Type::Body::canConvertTo(const Tyco&, String&) const { return false; }

Value Type::Body::convertFrom(const Value&) const { return Value(); }

// Tyco::convert calls this without asking canConvertTo first, so the empty value is what reports
// that the source side has no conversion.
Value Type::Body::convertTo(const Tyco&, const Value&) const { return Value(); }

Tyco Type::memberType(const Identifier& member) const { return body()->memberType(member); }

Value Type::defaultValue() const { return body()->defaultValue(); }

Value Type::valueFromRaw(const void* raw) const { return body()->valueFromRaw(raw); }

Value Type::simplify(const Value& value) const { return body()->simplify(value); }

// Identity or equality first; then the empty structured value, which stands
// for the default of any type that has one; then the target's side and the
// source's side. A tuple target is not a type and has no target side.
bool Tyco::convertibleFrom(const Tyco& source, String& reason) const
{
    if (*this == source)
        return true;
    const Type target = Type::of(*this);
    // The answer is final here: for a target without a default the empty structured value is
    // refused before canConvertFrom is asked, and reason is not written.
    if (target.valid() && source == emptyStructureValue().type())
        return target.defaultValue().valid();
    String targetReason;
    if (target.valid() && target.body()->canConvertFrom(source, targetReason))
        return true;
    String sourceReason;
    const Type from = Type::of(source);
    if (from.valid() && from.body()->canConvertTo(*this, sourceReason))
        return true;
    // The target's reason wins; the source's is used only when the target gave none.
    reason = !targetReason.empty() ? targetReason : sourceReason;
    return false;
}

bool Tyco::convertibleFrom(const Tyco& source) const
{
    String reason;
    return convertibleFrom(source, reason);
}

Value Tyco::convert(const Value& value) const
{
    if (value.type() == *this)
        return value;
    const Type target = Type::of(*this);
    if (target.valid()) {
        if (value == emptyStructureValue()) {
            // The default replaces the value but takes over its span. Without a default the
            // ordinary conversions below are tried.
            const Value fallback = target.defaultValue();
            if (fallback.valid())
                return fallback.withSpan(value.span());
        }
        String reason;
        if (target.body()->canConvertFrom(value.type(), reason))
            return target.body()->convertFrom(value);
    }
    const Type from = Type::of(value.type());
    // Tuples, for one, are tycos but not types, so their values have no source side.
    if (!from.valid())
        return Value();
    return from.body()->convertTo(*this, value);
}
