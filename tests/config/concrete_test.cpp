/*
 * Checks the arithmetic of quantities, each a rational magnitude with a list of dimension
 * exponents, without going through the language's operators. The helpers build a quantity from
 * plain exponents and read them back, so results can be compared as lists. Where a result should
 * carry an operand's own dimension, the tests compare the handles' bodies, which is stricter than
 * equal exponents.
 */
#include "config/concrete.h"
#include "config/type_concrete.h"
#include "semantics_helpers.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

Handle dimension(std::vector<int> exponents)
{
    return Concrete::makeDimension(exponents.data(), static_cast<int>(exponents.size()));
}

Concrete quantity(std::vector<int> exponents, Rational magnitude) { return Concrete(dimension(exponents), magnitude); }

// Reads the exponents as stored, trailing zeros included, so {1} and {1, 0} differ here although
// they count as the same dimension.
std::vector<int> exponentsOf(const Concrete& q)
{
    std::vector<int> e;
    for (int i = 0; i < q.exponentCount(); ++i)
        e.push_back(q.exponent(i));
    return e;
}

// A zero magnitude fits any dimension, so 0 of one unit plus 2 of another is no mismatch and takes
// the dimension of the nonzero side.
TEST(Quantities, SumsOfZeroTakeTheOtherOperand)
{
    const Concrete zeroMetres = quantity({1}, Rational());
    const Concrete twoSeconds = quantity({0, 1}, Rational(2));
    const Concrete sum = zeroMetres + twoSeconds;
    EXPECT_EQ(sum.dimension().body(), twoSeconds.dimension().body());
    EXPECT_TRUE(sum.magnitude() == Rational(2));

    const Concrete kept = twoSeconds + zeroMetres;
    EXPECT_EQ(kept.dimension().body(), twoSeconds.dimension().body());
    EXPECT_TRUE(kept.magnitude() == Rational(2));

    // With zero on the left the other operand's dimension is taken but its magnitude is negated: 0
    // - 2 is -2.
    const Concrete negated = zeroMetres - twoSeconds;
    EXPECT_EQ(negated.dimension().body(), twoSeconds.dimension().body());
    EXPECT_TRUE(negated.magnitude() == Rational(-2));
}

TEST(Quantities, SumsNeedEqualDimensions)
{
    EXPECT_EQ(messageOf([] { quantity({1}, Rational(1)) + quantity({0, 1}, Rational(1)); }), "Unit mismatch");
    EXPECT_THROW(quantity({1}, Rational(1)) - quantity({0, 1}, Rational(1)), UnitMismatchException);
    // Missing positions count as zero.
    const Concrete sum = quantity({1}, Rational(1, 2)) + quantity({1, 0}, Rational(1, 3));
    EXPECT_TRUE(sum.magnitude() == Rational(5, 6));
    // The sum keeps the left operand's shorter list rather than the padded one.
    EXPECT_EQ(exponentsOf(sum), (std::vector<int>{1}));
    EXPECT_TRUE((Concrete() + Concrete(Handle(), Rational(3))).magnitude() == Rational(3));
}

TEST(Quantities, ProductsAndQuotientsCombineExponents)
{
    const Concrete product = quantity({1}, Rational(2)) * quantity({0, 1}, Rational(3));
    EXPECT_EQ(exponentsOf(product), (std::vector<int>{1, 1}));
    EXPECT_TRUE(product.magnitude() == Rational(6));

    // The exponents cancel to {0, 0} and are not trimmed away, so being dimensionless cannot
    // depend on an empty list.
    const Concrete ratio = quantity({1, 1}, Rational(1)) / quantity({1, 1}, Rational(4));
    EXPECT_EQ(exponentsOf(ratio), (std::vector<int>{0, 0}));
    EXPECT_TRUE(ratio.dimensionless());
    EXPECT_TRUE(ratio.magnitude() == Rational(1, 4));

    const Concrete inverse = Rational(3) / quantity({2, -1}, Rational(2));
    EXPECT_EQ(exponentsOf(inverse), (std::vector<int>{-2, 1}));
    EXPECT_TRUE(inverse.magnitude() == Rational(3, 2));

    const Concrete scaled = quantity({1}, Rational(3)) * Rational(1, 2);
    EXPECT_EQ(exponentsOf(scaled), (std::vector<int>{1}));
    EXPECT_TRUE(scaled.magnitude() == Rational(3, 2));
    EXPECT_TRUE((quantity({1}, Rational(3)) / Rational(3)).magnitude() == Rational(1));

    // The dimensions cancel, but the zero magnitude of the divisor still makes the division fail.
    EXPECT_THROW(quantity({1}, Rational(1)) / quantity({1}, Rational()), ZeroDivideException);
    EXPECT_THROW(Rational(1) / quantity({1}, Rational()), ZeroDivideException);
}

TEST(Quantities, Equality)
{
    // Two zeros are equal whatever their dimensions, in line with the sums above.
    EXPECT_TRUE(quantity({1}, Rational()) == quantity({0, 5}, Rational()));
    EXPECT_FALSE(quantity({1}, Rational(1)) == quantity({0, 1}, Rational(1)));
    EXPECT_TRUE(quantity({1}, Rational(1)) == quantity({1, 0}, Rational(1)));
    EXPECT_FALSE(quantity({1}, Rational(1)) == quantity({1}, Rational(2)));
    // A null dimension handle equals a stored list of zeros.
    EXPECT_TRUE(Concrete(Handle(), Rational(1)) == quantity({0}, Rational(1)));
}

TEST(Quantities, DimensionIsTheType)
{
    const Concrete metres = quantity({1}, Rational(1));
    const ConcreteType type = ConcreteType::of(metres);
    // The type shares the quantity's dimension body, so no second list is built.
    EXPECT_EQ(type.body(), metres.dimension().body());
    EXPECT_EQ(type.exponent(0), 1);
    // Positions past the stored exponents read as zero.
    EXPECT_EQ(type.exponent(5), 0);
    EXPECT_TRUE(ConcreteType::of(Concrete()) == ConcreteType::dimensionless());
}

} // namespace
