#pragma once
// ConcreteTemplate<Rational> (alias `Concrete`): a dimensioned quantity, an
// exact magnitude with a unit written as a vector of integer exponents (one
// per base unit; positions beyond the vector count as 0, so vectors of
// different lengths can describe the same dimension).
//
// The exponent vector is an array body that is at the same time the
// quantity's type in the configuration language: its class is
// Array<int>::Body<ConcreteTypeTemplate<T>::BaseBody>, where the
// configuration language defines ConcreteTypeTemplate<T> and its BaseBody.
// This header therefore only declares that template, and code that uses a
// quantity includes its definition (config/type_concrete.h). A null
// dimension is dimensionless.
//
// Sums need equal dimensions (unless a magnitude is zero: a zero quantity
// fits any unit), products and quotients combine them. Adding quantities of
// different dimensions raises UnitMismatchException, a zero divisor
// ZeroDivideException.
#include "foundation/array.h"
#include "foundation/exception.h"
#include "foundation/rational.h"

#include <algorithm>

template <class T> class ConcreteTypeTemplate;

namespace concrete_detail {

// Exponent lists compared position by position, a missing position as 0.
bool exponentsEqual(const int* a, int aCount, const int* b, int bCount);
// out[i] = a[i] + sign * b[i] for i below the longer count (missing as 0),
// wrapping in 32 bits; `out` has room for the longer count.
void combineExponents(const int* a, int aCount, const int* b, int bCount, int sign, int* out);

} // namespace concrete_detail

template <class T> class ConcreteTemplate
{
public:
    using DimensionBody = typename Array<int>::template Body<typename ConcreteTypeTemplate<T>::BaseBody>;

    // Zero without a dimension.
    ConcreteTemplate() = default;
    ConcreteTemplate(const Handle& dimension, const T& magnitude) : _dimension(dimension), _magnitude(magnitude) {}

    // The exponent array body (null when dimensionless) and the magnitude.
    const Handle& dimension() const { return _dimension; }
    const T& magnitude() const { return _magnitude; }
    bool isZero() const { return _magnitude == T(); }

    int exponentCount() const { return _dimension.valid() ? body()->count() : 0; }
    int exponent(int i) const { return i < exponentCount() ? body()->elements()[i] : 0; }
    const int* exponents() const { return _dimension.valid() ? body()->elements() : nullptr; }
    bool dimensionless() const
    {
        for (int i = 0; i < exponentCount(); ++i) {
            if (exponent(i) != 0)
                return false;
        }
        return true;
    }
    // Both null, the same body, or equal exponents.
    bool sameDimension(const ConcreteTemplate& other) const
    {
        if (_dimension.body() == other._dimension.body())
            return true;
        return concrete_detail::exponentsEqual(exponents(), exponentCount(), other.exponents(), other.exponentCount());
    }

    // A new exponent array body holding `count` exponents.
    static Handle makeDimension(const int* exponents, int count)
    {
        DimensionBody* body = DimensionBody::create(count);
        std::copy(exponents, exponents + count, body->elements());
        return Handle(body);
    }

    friend ConcreteTemplate operator+(const ConcreteTemplate& p, const ConcreteTemplate& q)
    {
        p.checkUnits(q);
        if (p.isZero())
            return q;
        return ConcreteTemplate(p._dimension, p._magnitude + q._magnitude);
    }
    friend ConcreteTemplate operator-(const ConcreteTemplate& p, const ConcreteTemplate& q)
    {
        p.checkUnits(q);
        if (p.isZero())
            return ConcreteTemplate(q._dimension, -q._magnitude);
        return ConcreteTemplate(p._dimension, p._magnitude - q._magnitude);
    }
    friend ConcreteTemplate operator*(const ConcreteTemplate& p, const ConcreteTemplate& q)
    {
        return ConcreteTemplate(combined(p, q, 1), p._magnitude * q._magnitude);
    }
    friend ConcreteTemplate operator/(const ConcreteTemplate& p, const ConcreteTemplate& q)
    {
        return ConcreteTemplate(combined(p, q, -1), p._magnitude / q._magnitude);
    }
    friend ConcreteTemplate operator*(const ConcreteTemplate& p, const T& r)
    {
        return ConcreteTemplate(p._dimension, p._magnitude * r);
    }
    friend ConcreteTemplate operator*(const T& r, const ConcreteTemplate& q)
    {
        return ConcreteTemplate(q._dimension, r * q._magnitude);
    }
    friend ConcreteTemplate operator/(const ConcreteTemplate& p, const T& r)
    {
        return ConcreteTemplate(p._dimension, p._magnitude / r);
    }
    // The exponents negate; the magnitude is (1 / q) * r.
    friend ConcreteTemplate operator/(const T& r, const ConcreteTemplate& q)
    {
        return ConcreteTemplate(combined(ConcreteTemplate(), q, -1), (T(1) / q._magnitude) * r);
    }

    // Two zero quantities are equal whatever their dimensions; otherwise
    // the dimensions and the magnitudes must be equal.
    friend bool operator==(const ConcreteTemplate& p, const ConcreteTemplate& q)
    {
        if (p.isZero() && q.isZero())
            return true;
        return p.sameDimension(q) && p._magnitude == q._magnitude;
    }

private:
    const DimensionBody* body() const { return _dimension.template to<DimensionBody>(); }

    // Nothing to check when either magnitude is zero.
    void checkUnits(const ConcreteTemplate& other) const
    {
        if (isZero() || other.isZero())
            return;
        if (!sameDimension(other))
            throw UnitMismatchException();
    }

    static Handle combined(const ConcreteTemplate& p, const ConcreteTemplate& q, int sign)
    {
        const int count = std::max(p.exponentCount(), q.exponentCount());
        DimensionBody* body = DimensionBody::create(count);
        const Handle dimension(body);
        concrete_detail::combineExponents(p.exponents(), p.exponentCount(), q.exponents(), q.exponentCount(), sign,
                                          body->elements());
        return dimension;
    }

    Handle _dimension;
    T _magnitude;
};

using Concrete = ConcreteTemplate<Rational>;
