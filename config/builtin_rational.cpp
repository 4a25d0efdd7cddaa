// Exact rational arithmetic, with the mixed Integer forms (the integer
// taken as n/1), shifts that scale numerator or denominator by powers of
// two, integer powers and floor (integer division, rounding toward zero).
#include "config/builtin_function.h"
#include "config/type_nullary.h"

using namespace builtin;

namespace {

// Lets one function serve the Rational and the mixed forms: an Integer n becomes n/1. Any other
// type is read with rational(), so operands must be Integer or Rational, which the registrations
// below ensure.
Rational asRational(const Value& v) { return v.type() == IntegerType() ? Rational(v.integer()) : v.rational(); }

Value add(const Value& a, const Value& b) { return Value(asRational(a) + asRational(b)); }
// Subtraction adds the negated right operand: 1/2 - 3 is 1/2 + (-3/1), which is -5/2.
Value subtract(const Value& a, const Value& b) { return Value(asRational(a) + (-asRational(b))); }
Value multiply(const Value& a, const Value& b) { return Value(asRational(a) * asRational(b)); }
Value divide(const Value& a, const Value& b) { return Value(asRational(a) / asRational(b)); }
// The base is read with rational() directly because this is registered for a Rational base only;
// an Integer base has its own power function in builtin_integer.cpp.
Value power(const Value& a, const Value& b) { return Value(a.rational().power(b.integer())); }

Value shiftLeftBy(const Value& a, const Value& b)
{
    const Rational& r = a.rational();
    const int k = b.integer();
    // A non-negative count scales the numerator: 3/4 << 1 is 6/4, equal to 3/2.
    if (k >= 0)
        return Value(Rational(shiftLeft(r.numerator(), k), r.denominator()));
    // A negative count scales the denominator instead, so no division of the numerator loses a
    // remainder: 3/4 << -1 is 3/8.
    return Value(Rational(r.numerator(), shiftLeft(r.denominator(), wrapNegate(k))));
}

// Mirrors shiftLeftBy with the two parts swapped: 3/4 >> 1 doubles the denominator to give 3/8,
// and 3/4 >> -1 doubles the numerator to give 6/4.
Value shiftRightBy(const Value& a, const Value& b)
{
    const Rational& r = a.rational();
    const int k = b.integer();
    if (k >= 0)
        return Value(Rational(r.numerator(), shiftLeft(r.denominator(), k)));
    return Value(Rational(shiftLeft(r.numerator(), wrapNegate(k)), r.denominator()));
}

Value negative(const Value& a) { return Value(-a.rational()); }

// The denominator is positive, so the quotient cannot overflow.
Value floorOf(const Value& a) { return Value(a.rational().numerator() / a.rational().denominator()); }

} // namespace

// Each of the four basic operations is registered for three operand pairs with the same function.
// The Integer with Integer pair is left out because builtin_integer.cpp registers it with its own
// rules, such as sums that wrap.
BUILT_IN_BINARY(AddRationalRational, op("+"), RationalType, RationalType, RationalType, add)
BUILT_IN_BINARY(AddRationalInteger, op("+"), RationalType, RationalType, IntegerType, add)
BUILT_IN_BINARY(AddIntegerRational, op("+"), RationalType, IntegerType, RationalType, add)
BUILT_IN_BINARY(SubtractRationalRational, op("-"), RationalType, RationalType, RationalType, subtract)
BUILT_IN_BINARY(SubtractRationalInteger, op("-"), RationalType, RationalType, IntegerType, subtract)
BUILT_IN_BINARY(SubtractIntegerRational, op("-"), RationalType, IntegerType, RationalType, subtract)
BUILT_IN_BINARY(MultiplyRationalRational, op("*"), RationalType, RationalType, RationalType, multiply)
BUILT_IN_BINARY(MultiplyRationalInteger, op("*"), RationalType, RationalType, IntegerType, multiply)
BUILT_IN_BINARY(MultiplyIntegerRational, op("*"), RationalType, IntegerType, RationalType, multiply)
BUILT_IN_BINARY(DivideRationalRational, op("/"), RationalType, RationalType, RationalType, divide)
BUILT_IN_BINARY(DivideRationalInteger, op("/"), RationalType, RationalType, IntegerType, divide)
BUILT_IN_BINARY(DivideIntegerRational, op("/"), RationalType, IntegerType, RationalType, divide)
BUILT_IN_BINARY(ShiftLeftRationalInteger, op("<<"), RationalType, RationalType, IntegerType, shiftLeftBy)
BUILT_IN_BINARY(ShiftRightRationalInteger, op(">>"), RationalType, RationalType, IntegerType, shiftRightBy)
BUILT_IN_BINARY(PowerRationalInteger, op("^"), RationalType, RationalType, IntegerType, power)
BUILT_IN_UNARY(NegativeRational, op("-"), RationalType, RationalType, negative)
BUILT_IN_UNARY(FloorRational, Identifier(String("floor")), IntegerType, RationalType, floorOf)
