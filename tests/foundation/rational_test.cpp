/*
 * Checks a fraction of two ints: reduction, arithmetic, integer powers, wrapping on overflow and
 * conversion to double. Results go through expectFraction(), which compares numerator and
 * denominator one by one, so a value that is right but not in lowest terms fails too. Zero
 * denominators must raise an exception, whether given directly, reached by division or produced by
 * wrapping.
 */
#include "foundation/rational.h"

#include "foundation/exception.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>

namespace {

// A plain pair that reduces nothing, so expected values stand exactly as written.
struct Fraction
{
    int n, d;
};

void expectFraction(const Rational& r, Fraction f)
{
    EXPECT_EQ(r.numerator(), f.n);
    EXPECT_EQ(r.denominator(), f.d);
}

TEST(Rational, ConstructorReducesAndMakesTheDenominatorPositive)
{
    struct Case
    {
        Fraction in, out;
    };
    // 12/18 is divided by 6 to give 2/3. INT_MIN has no positive counterpart in int, so 1/INT_MIN
    // moves the sign to the numerator while the denominator stays INT_MIN.
    const Case cases[] = {
        {{2, -4}, {-1, 2}},
        {{0, -5}, {0, 1}},
        {{-6, 4}, {-3, 2}},
        {{-6, -4}, {3, 2}},
        {{7, 1}, {7, 1}},
        {{12, 18}, {2, 3}},
        {{INT_MIN, INT_MIN}, {1, 1}},
        {{INT_MIN, 2}, {INT_MIN / 2, 1}},
        {{1, INT_MIN}, {-1, INT_MIN}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.in.n << "/" << c.in.d);
        expectFraction(Rational(c.in.n, c.in.d), c.out);
    }
}

TEST(Rational, ZeroDenominatorRaisesDivisionByZero)
{
    EXPECT_THROW(Rational(1, 0), ZeroDivideException);
    try {
        Rational(0, 0);
        // Reached only when the constructor did not throw.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), String("Division by zero"));
    }
}

TEST(Rational, ArithmeticGivesLowestTerms)
{
    struct Case
    {
        const char* what;
        Rational result;
        Fraction expected;
    };
    // The results are computed while the table is built; the loop only compares them. For example
    // -3/4 + 1/2 is -2/8, reduced to -1/4.
    const Case cases[] = {
        {"1/6 + 1/3", Rational(1, 6) + Rational(1, 3), {1, 2}},
        {"1/2 - 1/2", Rational(1, 2) - Rational(1, 2), {0, 1}},
        {"2/3 * 9/4", Rational(2, 3) * Rational(9, 4), {3, 2}},
        {"2/3 / -4/9", Rational(2, 3) / Rational(-4, 9), {-3, 2}},
        // A negative divisor taken on signed values must not leave the sign
        // in the denominator.
        {"-3/4 + 1/2", Rational(-3, 4) + Rational(1, 2), {-1, 4}},
        {"-1/2 * 1/3", Rational(-1, 2) * Rational(1, 3), {-1, 6}},
        {"1/3 * -1/2", Rational(1, 3) * Rational(-1, 2), {-1, 6}},
        {"0 * 3/4", Rational(0) * Rational(3, 4), {0, 1}},
        {"0 / 3/4", Rational(0) / Rational(3, 4), {0, 1}},
        {"-1/2 / -1/3", Rational(-1, 2) / Rational(-1, 3), {3, 2}},
        {"5/6 - 1/3", Rational(5, 6) - Rational(1, 3), {1, 2}},
        {"-(3/4)", -Rational(3, 4), {-3, 4}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectFraction(c.result, c.expected);
    }
}

TEST(Rational, DivisionByZeroFails)
{
    EXPECT_THROW(Rational(1, 2) / Rational(0), ZeroDivideException);
    EXPECT_THROW(Rational(0) / Rational(0), ZeroDivideException);
}

TEST(Rational, IntegerPowers)
{
    expectFraction(Rational(2, 3).power(-2), {9, 4});
    expectFraction(Rational(-1, 2).power(3), {-1, 8});
    expectFraction(Rational(5, 7).power(0), {1, 1});
    expectFraction(Rational(0).power(0), {1, 1});
    expectFraction(Rational(2).power(10), {1024, 1});
    expectFraction(Rational(2).power(-1), {1, 2});
    // The exponent's magnitude does not fit in an int, so negating it as a signed value would
    // overflow. It is even, which makes the result 1.
    expectFraction(Rational(-1).power(INT_MIN), {1, 1});
    // The last factor needs 2^16 * 2^16 only if the square after the final
    // step were taken; it is not, so the power is exact.
    expectFraction(Rational(1, 65536).power(1), {1, 65536});
    EXPECT_THROW(Rational(0).power(-1), ZeroDivideException);
}

TEST(Rational, OverflowWrapsWithoutUndefinedBehaviour)
{
    // Values wrap modulo 2^32: INT_MAX + 1 becomes INT_MIN, and 65536 * 65536 = 2^32 becomes 0.
    expectFraction(Rational(INT_MAX) + Rational(1), {INT_MIN, 1});
    expectFraction(Rational(INT_MIN) * Rational(-1), {INT_MIN, 1});
    expectFraction(Rational(INT_MIN) / Rational(-1), {INT_MIN, 1});
    expectFraction(Rational(65536) * Rational(65536), {0, 1});
    // A denominator that wraps to zero has no value.
    EXPECT_THROW(Rational(1, 65536) * Rational(1, 65536), Exception);
}

TEST(Rational, ConvertsToDouble)
{
    EXPECT_EQ(Rational(3, 2).toDouble(), 1.5);
    // Exact equality holds because one double division of the two ints gives the same rounding as
    // the literal expression.
    EXPECT_EQ(Rational(-1, 3).toDouble(), -1.0 / 3.0);
    EXPECT_TRUE(Rational(4, 2).isInteger());
    EXPECT_FALSE(Rational(1, 2).isInteger());
}

} // namespace
