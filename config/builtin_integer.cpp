// Integer arithmetic, shifts and comparisons. Sums, differences, products
// and negation wrap in 32 bits; quotients and powers are exact rationals.
// Shifts scale by powers of two: a left shift by a negative count divides,
// giving a Rational, as does a right shift by a non-negative one.
#include "config/builtin_function.h"
#include "config/type_nullary.h"

using namespace builtin;

namespace {

// A plain + on int is undefined in C++ when it overflows, hence wrapAdd: 2147483647 + 1 comes out
// as -2147483648.
Value add(const Value& a, const Value& b) { return Value(wrapAdd(a.integer(), b.integer())); }
Value subtract(const Value& a, const Value& b) { return Value(wrapSubtract(a.integer(), b.integer())); }
Value multiply(const Value& a, const Value& b) { return Value(wrapMultiply(a.integer(), b.integer())); }
// The quotient is kept as a fraction, so 7 / 2 is 7/2 and not 3. A zero b is not tested here; it
// is handed on as the denominator.
Value divide(const Value& a, const Value& b) { return Value(Rational(a.integer(), b.integer())); }
// The base becomes a Rational before the power is taken, so a negative exponent can give a
// fraction: 2 ^ -1 is 1/2.
Value power(const Value& a, const Value& b) { return Value(Rational(a.integer()).power(b.integer())); }

Value shiftLeftBy(const Value& a, const Value& b)
{
    const int n = a.integer(), k = b.integer();
    if (k >= 0)
        return Value(shiftLeft(n, k));
    // k is negative here, so its negation is the exponent of the divisor: 5 << -1 becomes 5 over
    // 2, that is 5/2. wrapNegate stands in for -k, which would overflow for the lowest int.
    return Value(Rational(n, powerOfTwo(wrapNegate(k))));
}

Value shiftRightBy(const Value& a, const Value& b)
{
    const int n = a.integer(), k = b.integer();
    // A count of 0 takes this branch too and gives n/1. Only a negative count is turned into a
    // left shift, so 5 >> -1 is 10.
    if (k >= 0)
        return Value(Rational(n, powerOfTwo(k)));
    return Value(shiftLeft(n, wrapNegate(k)));
}

Value lessThan(const Value& a, const Value& b) { return Value(a.integer() < b.integer()); }
Value greaterThan(const Value& a, const Value& b) { return Value(a.integer() > b.integer()); }
Value lessThanOrEqualTo(const Value& a, const Value& b) { return Value(a.integer() <= b.integer()); }
Value greaterThanOrEqualTo(const Value& a, const Value& b) { return Value(a.integer() >= b.integer()); }
Value negative(const Value& a) { return Value(wrapNegate(a.integer())); }

} // namespace

// The first type is the result and the next two are the operands, left then right. The types
// listed here must match what the function reads, since each one calls integer() without testing
// the type first.
BUILT_IN_BINARY(AddIntegerInteger, op("+"), IntegerType, IntegerType, IntegerType, add)
BUILT_IN_BINARY(SubtractIntegerInteger, op("-"), IntegerType, IntegerType, IntegerType, subtract)
BUILT_IN_BINARY(MultiplyIntegerInteger, op("*"), IntegerType, IntegerType, IntegerType, multiply)
BUILT_IN_BINARY(DivideIntegerInteger, op("/"), RationalType, IntegerType, IntegerType, divide)
BUILT_IN_BINARY(PowerIntegerInteger, op("^"), RationalType, IntegerType, IntegerType, power)
BUILT_IN_BINARY(ShiftLeftIntegerInteger, op("<<"), RationalType, IntegerType, IntegerType, shiftLeftBy)
BUILT_IN_BINARY(ShiftRightIntegerInteger, op(">>"), RationalType, IntegerType, IntegerType, shiftRightBy)
BUILT_IN_BINARY(LessThanIntegerInteger, op("<"), BooleanType, IntegerType, IntegerType, lessThan)
BUILT_IN_BINARY(GreaterThanIntegerInteger, op(">"), BooleanType, IntegerType, IntegerType, greaterThan)
BUILT_IN_BINARY(LessThanOrEqualToIntegerInteger, op("<="), BooleanType, IntegerType, IntegerType, lessThanOrEqualTo)
BUILT_IN_BINARY(GreaterThanOrEqualToIntegerInteger, op(">="), BooleanType, IntegerType, IntegerType,
                greaterThanOrEqualTo)
BUILT_IN_UNARY(NegativeInteger, op("-"), IntegerType, IntegerType, negative)
