/*
 * Checks how Any stores, compares and hashes values of different types, then the arithmetic of the
 * small component types.
 */
#include "foundation/any.h"
#include "foundation/complex.h"
#include "foundation/string.h"
#include "foundation/tuple.h"
#include "foundation/vector3.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Any, HoldsAValueOfAnyType)
{
    Any i(42);
    EXPECT_TRUE(i.is<int>());
    EXPECT_FALSE(i.is<double>());
    EXPECT_EQ(i.value<int>(), 42);
    Any s(String("a string longer than eight bytes"));
    EXPECT_TRUE(s.is<String>());
    EXPECT_EQ(s.value<String>(), String("a string longer than eight bytes"));
    EXPECT_FALSE(Any().valid());
}

TEST(Any, EqualityNeedsTheSameTypeAndAnEqualValue)
{
    EXPECT_TRUE(Any(1) == Any(1));
    EXPECT_FALSE(Any(1) == Any(2));
    // The stored types must match first: int 1 and double 1.0 differ here, though 1 == 1.0 holds
    // in C++.
    EXPECT_FALSE(Any(1) == Any(1.0));
    EXPECT_TRUE(Any(true) == Any(true));
    EXPECT_TRUE(Any(String("abc")) == Any(String("abc")));
    // NaN is unequal to itself, so two separate bodies holding it compare unequal.
    EXPECT_FALSE(Any(std::nan("")) == Any(std::nan("")));
    Any nan(std::nan(""));
    EXPECT_TRUE(nan == nan); // the same body
    EXPECT_TRUE(Any(0.0) == Any(-0.0));
}

TEST(Any, ValuesOfOneTypeHashAlike)
{
    // The hash depends on the type and not the value, so equality has to tell values of one type
    // apart.
    EXPECT_EQ(Any(1).hash(), Any(123456).hash());
    EXPECT_NE(Any(1).hash(), Any(1.0).hash());
}

TEST(ValueTypes, ComponentArithmetic)
{
    Vector3<float> v(1, 2, 3);
    EXPECT_EQ(v + Vector3<float>(1, 1, 1), Vector3<float>(2, 3, 4));
    EXPECT_EQ(v * 2.0f, Vector3<float>(2, 4, 6));
    EXPECT_EQ(dot(v, v), 14.0f);
    EXPECT_EQ(Vector3<unsigned char>(), Vector3<unsigned char>(0, 0, 0));
    Complex<float> a(1, 2), b(3, -1);
    // (1 + 2i)(3 - i) = 3 - i + 6i + 2 = 5 + 5i.
    EXPECT_EQ(a * b, Complex<float>(5, 5));
    EXPECT_EQ(a.conjugate(), Complex<float>(1, -2));
    // Without padding, an array of these is plain interleaved real and imaginary floats, the
    // layout FFTW works on.
    EXPECT_EQ(sizeof(Complex<float>), 2 * sizeof(float));
    Tuple<float, float> t{1.5f, 2.5f};
    EXPECT_EQ(t.second, 2.5f);
    EXPECT_TRUE((t == Tuple<float, float>{1.5f, 2.5f}));
}
