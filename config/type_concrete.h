#pragma once
// ConcreteTypeTemplate<Rational> (alias `ConcreteType`): the types of
// dimensioned quantities. The type's body is the quantity's exponent array
// itself (Array<int>::Body<BaseBody>), so every Concrete value carries its
// type in its dimension. All quantity types print "Concrete"; two are equal
// when their exponents are equal position by position, a missing position
// counting as 0.
//
// A dimensionless quantity simplifies to the Rational of its magnitude and
// converts wherever Rational converts; one with a dimension converts to
// nothing ("Type is denominate"), and no quantity type converts to another
// ("Types are not commensurate").
//
// ConcreteTyco stands, in the parameter lists of the built-in quantity
// functions, for any quantity type.
#include "config/concrete.h"
#include "config/type.h"
#include "foundation/array.h"

template <> class ConcreteTypeTemplate<Rational> : public Type
{
public:
    class BaseBody : public Type::Body
    {
    public:
        String toString() const override { return "Concrete"; }
        int rawSize() const override { return 8; }
        void storeRaw(const Value& value, void* raw) const override;
        Value defaultValue() const override;
        Value simplify(const Value& value) const override;
        bool canConvertTo(const Tyco& target, String& reason) const override;
        Value convertTo(const Tyco& target, const Value& value) const override;
        std::uint32_t hash() const override;
        bool equalTo(const Handle::Body* other) const override;

        int count() const;
        const int* exponents() const;
        bool dimensionless() const;
    };
    using Body = Array<int>::Body<BaseBody>;

    ConcreteTypeTemplate() = default;
    explicit ConcreteTypeTemplate(Body* body) : Type(body) {}
    // A new quantity type with these exponents.
    ConcreteTypeTemplate(const int* exponents, int count);
    static ConcreteTypeTemplate of(const Tyco& tyco);
    // The type of a quantity: its dimension's body, or the shared
    // dimensionless type for a quantity without a dimension.
    static ConcreteTypeTemplate of(const Concrete& quantity);
    static ConcreteTypeTemplate dimensionless();

    int count() const { return to<BaseBody>()->count(); }
    int exponent(int i) const { return i < count() ? to<BaseBody>()->exponents()[i] : 0; }
};
using ConcreteType = ConcreteTypeTemplate<Rational>;

class ConcreteTyco : public Tyco
{
public:
    class Body;
    ConcreteTyco();
};
