// Double arithmetic in IEEE double precision without checks (a division by
// zero gives an infinity or a NaN), with the mixed Rational forms (the
// rational taken as numerator divided by denominator) and shifts that scale
// by a power of two computed in double precision.
#include "config/builtin_function.h"
#include "config/type_nullary.h"

#include <cmath>

using namespace builtin;

namespace {

// The mixed forms declare a Rational parameter, so such a value arrives here still rational and is
// turned into a double only now. This lets one function serve the pure form and both mixed forms:
// 0.5 + 1/4 is computed as 0.5 + 0.25.
double asDouble(const Value& v) { return v.type() == RationalType() ? v.rational().toDouble() : v.toDouble(); }

Value add(const Value& a, const Value& b) { return Value(asDouble(a) + asDouble(b)); }
Value subtract(const Value& a, const Value& b) { return Value(asDouble(a) - asDouble(b)); }
Value multiply(const Value& a, const Value& b) { return Value(asDouble(a) * asDouble(b)); }
Value divide(const Value& a, const Value& b) { return Value(asDouble(a) / asDouble(b)); }
// A rational exponent is rounded to a double before the power is taken, so a negative base with
// the exponent 1/3 gives a NaN, not a real cube root.
Value power(const Value& a, const Value& b) { return Value(std::pow(asDouble(a), asDouble(b))); }
// The count is not cut to five bits as in the integer helpers: 1.0 shifted by 40 is 2^40. A
// negative count divides, so 1.5 shifted by -1 is 0.75.
Value shiftLeftBy(const Value& a, const Value& b) { return Value(a.toDouble() * std::pow(2.0, b.integer())); }
// Fractions survive: 3.0 shifted by 1 is 1.5. With a count of 2000 the power is infinite and a
// finite value becomes zero.
Value shiftRightBy(const Value& a, const Value& b) { return Value(a.toDouble() / std::pow(2.0, b.integer())); }
// Flips the sign bit: 0.0 gives -0.0.
Value negative(const Value& a) { return Value(-a.toDouble()); }

} // namespace

// The macro takes the result type before the parameter types. Each entry yields a Double, and the
// parameter order must match the operand order that compute receives.
BUILT_IN_BINARY(AddDoubleDouble, op("+"), DoubleType, DoubleType, DoubleType, add)
BUILT_IN_BINARY(AddDoubleRational, op("+"), DoubleType, DoubleType, RationalType, add)
BUILT_IN_BINARY(AddRationalDouble, op("+"), DoubleType, RationalType, DoubleType, add)
BUILT_IN_BINARY(SubtractDoubleDouble, op("-"), DoubleType, DoubleType, DoubleType, subtract)
BUILT_IN_BINARY(SubtractDoubleRational, op("-"), DoubleType, DoubleType, RationalType, subtract)
BUILT_IN_BINARY(SubtractRationalDouble, op("-"), DoubleType, RationalType, DoubleType, subtract)
BUILT_IN_BINARY(MultiplyDoubleDouble, op("*"), DoubleType, DoubleType, DoubleType, multiply)
BUILT_IN_BINARY(MultiplyDoubleRational, op("*"), DoubleType, DoubleType, RationalType, multiply)
BUILT_IN_BINARY(MultiplyRationalDouble, op("*"), DoubleType, RationalType, DoubleType, multiply)
BUILT_IN_BINARY(DivideDoubleDouble, op("/"), DoubleType, DoubleType, DoubleType, divide)
BUILT_IN_BINARY(DivideDoubleRational, op("/"), DoubleType, DoubleType, RationalType, divide)
BUILT_IN_BINARY(DivideRationalDouble, op("/"), DoubleType, RationalType, DoubleType, divide)
BUILT_IN_BINARY(PowerDoubleDouble, op("^"), DoubleType, DoubleType, DoubleType, power)
BUILT_IN_BINARY(PowerDoubleRational, op("^"), DoubleType, DoubleType, RationalType, power)
BUILT_IN_BINARY(PowerRationalDouble, op("^"), DoubleType, RationalType, DoubleType, power)
BUILT_IN_BINARY(ShiftLeftDoubleInteger, op("<<"), DoubleType, DoubleType, IntegerType, shiftLeftBy)
BUILT_IN_BINARY(ShiftRightDoubleInteger, op(">>"), DoubleType, DoubleType, IntegerType, shiftRightBy)
BUILT_IN_UNARY(NegativeDouble, op("-"), DoubleType, DoubleType, negative)
