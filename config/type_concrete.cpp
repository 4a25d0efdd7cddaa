/*
 * Gives quantities their types: a type is a list of exponents, and equality, hashing and
 * conversion work on that list. BaseBody does the work and reaches the exponents through a
 * downcast to Body, so a BaseBody object must be a Body. A dimensionless quantity converts to
 * other types by way of its rational magnitude; one with a dimension does not.
 */
#include "config/type_concrete.h"

#include "config/tyco_template.h"
#include "config/type_hash.h"
#include "config/type_nullary.h"
#include "config/value.h"

#include <cstring>

int ConcreteType::BaseBody::count() const { return static_cast<const ConcreteType::Body*>(this)->count(); }

const int* ConcreteType::BaseBody::exponents() const
{
    return static_cast<const ConcreteType::Body*>(this)->elements();
}

bool ConcreteType::BaseBody::dimensionless() const
{
    for (int i = 0; i < count(); ++i) {
        if (exponents()[i] != 0)
            return false;
    }
    return true;
}

// Numerator then denominator of the magnitude, signed 32-bit each.
void ConcreteType::BaseBody::storeRaw(const Value& value, void* raw) const
{
    // Just the magnitude is written; the exponents belong to the type and are not in the bytes.
    const Rational& magnitude = value.concrete().magnitude();
    const int parts[2] = {magnitude.numerator(), magnitude.denominator()};
    std::memcpy(raw, parts, sizeof parts);
}

Value ConcreteType::BaseBody::defaultValue() const { return Value(Concrete()); }

Value ConcreteType::BaseBody::simplify(const Value& value) const
{
    if (!dimensionless())
        return value;
    return Value(value.concrete().magnitude(), value.span());
}

bool ConcreteType::BaseBody::canConvertTo(const Tyco& target, String& reason) const
{
    // Tyco::convertibleFrom accepts equal types before it asks here, so a concrete target at this
    // point has other exponents.
    if (target.is<BaseBody>()) {
        reason = "Types are not commensurate";
        return false;
    }
    if (!dimensionless()) {
        reason = "Type is denominate";
        return false;
    }
    // A dimensionless quantity goes wherever a Rational goes, and the reason for a refusal comes
    // from that check.
    return target.convertibleFrom(RationalType(), reason);
}

Value ConcreteType::BaseBody::convertTo(const Tyco& target, const Value& value) const
{
    const Concrete& quantity = value.concrete();
    // Tyco::convert does not ask canConvertTo, so the value's own dimension is tested before its
    // magnitude is taken.
    if (!quantity.dimensionless())
        throw UnitMismatchException();
    return target.convert(Value(quantity.magnitude(), value.span()));
}

// Over the exponents from the last non-zero one back to the first, so that
// trailing zeros do not change the hash.
std::uint32_t ConcreteType::BaseBody::hash() const
{
    std::uint32_t h = fnv::addWord(fnv::basis, classCodeOf(this));
    // Exponents 1, -2, 0 hash as -2 then 1, the same as 1, -2. With zeros alone last ends at -1
    // and only the class code counts.
    int last = count() - 1;
    while (last >= 0 && exponents()[last] == 0)
        --last;
    for (int i = last; i >= 0; --i)
        h = fnv::addWord(h, static_cast<std::uint32_t>(exponents()[i]));
    return h;
}

bool ConcreteType::BaseBody::equalTo(const Handle::Body* other) const
{
    const auto* o = dynamic_cast<const BaseBody*>(other);
    return o != nullptr && concrete_detail::exponentsEqual(exponents(), count(), o->exponents(), o->count());
}

ConcreteType::ConcreteTypeTemplate(const int* exponents, int count) : Type(Body::create(count))
{
    std::copy(exponents, exponents + count, to<Body>()->elements());
}

// static_cast keeps a null pointer null, so a tyco that is not a concrete type gives a null
// handle.
ConcreteType ConcreteType::of(const Tyco& tyco) { return ConcreteType(static_cast<Body*>(tyco.as<BaseBody>())); }

ConcreteType ConcreteType::of(const Concrete& quantity)
{
    // Quantities without a dimension share one type with no exponents; otherwise the dimension's
    // body itself serves as the type's body, without a copy.
    if (!quantity.dimension().valid())
        return dimensionless();
    return ConcreteType(quantity.dimension().to<Body>());
}

ConcreteType ConcreteType::dimensionless()
{
    static const ConcreteType single(Body::create(0));
    return single;
}

class ConcreteTyco::Body : public Tyco::Body
{
public:
    String toString() const override { return "Concrete"; }
    Kind kind() const override
    {
        // Asking for this kind is reported, then answered with a null kind because execution
        // continues.
        failedAssertion("kind of the Concrete type constructor");
        return Kind();
    }
};

ConcreteTyco::ConcreteTyco() : Tyco(singletonOf<Tyco, Body>()) {}
