/*
 * Checks that a message given to Exception, or fixed by a derived kind, reaches the catcher
 * unchanged and survives copying.
 */
#include "foundation/exception.h"

#include "tests/support/failure.h"

#include <gtest/gtest.h>

TEST(Exception, CarriesItsMessageAndDerivedKindsTheirs)
{
    EXPECT_EQ(messageOf([] { throw Exception("Invalid path"); }), "Invalid path");
    EXPECT_EQ(messageOf([] { throw ZeroDivideException(); }), "Division by zero");
    EXPECT_EQ(messageOf([] { throw UnitMismatchException(); }), "Unit mismatch");
    const Exception e(String("copied"));
    const Exception copy = e;
    EXPECT_EQ(copy.message(), String("copied"));
}
