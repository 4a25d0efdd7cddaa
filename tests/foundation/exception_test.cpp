#include "foundation/exception.h"

#include <gtest/gtest.h>

namespace {

template<class F> std::string messageOf(F f)
{
    try {
        f();
    } catch (const Exception& e) {
        return e.message().toStdString();
    }
    return "no failure";
}

} // namespace

TEST(Exception, CarriesItsMessageAndDerivedKindsTheirs)
{
    EXPECT_EQ(messageOf([] { throw Exception("Invalid path"); }), "Invalid path");
    EXPECT_EQ(messageOf([] { throw ZeroDivideException(); }), "Division by zero");
    EXPECT_EQ(messageOf([] { throw UnitMismatchException(); }), "Unit mismatch");
    const Exception e(String("copied"));
    const Exception copy = e;
    EXPECT_EQ(copy.message(), String("copied"));
}
