/*
 * Calls the language's built-in operators and functions by name and checks what comes back after
 * overload resolution and simplification. Results are turned into text holding the type's name and
 * the value, so that a right number of the wrong type also fails. Failing calls are compared by
 * the message of their exception, which begins with a source position if the call was given a
 * span. Small helpers build the rationals and integer arrays that the tests pass in, and
 * quantities are checked directly through their exponents and magnitude.
 */
#include "builtin_helpers.h"
#include "config/tyco_template.h"
#include "config/type_array.h"
#include "config/type_concrete.h"
#include "config/type_nullary.h"
#include "config/type_structured.h"
#include "foundation/exception.h"
#include "semantics_helpers.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <vector>

namespace {

// The value as the language would print it, after its type's name.
std::string described(const Value& v)
{
    // A type with no branch below comes back as its bare name, so two different arrays of one type
    // would read the same here. Quantities are for that reason compared by exponent and magnitude
    // instead.
    const std::string type = str(v.type().toString());
    if (v.type() == IntegerType())
        return type + " " + std::to_string(v.integer());
    if (v.type() == RationalType())
        return type + " " + std::to_string(v.rational().numerator()) + "/" + std::to_string(v.rational().denominator());
    if (v.type() == BooleanType())
        return type + (v.boolean() ? " true" : " false");
    if (v.type() == StringType())
        return type + " \"" + str(v.string()) + "\"";
    // std::to_string prints six decimals, so the square root of 2 reads 1.414214 and smaller
    // differences go unnoticed.
    if (v.type() == DoubleType())
        return type + " " + std::to_string(v.toDouble());
    return type;
}

// A Value that is Rational even where the number is whole or zero, so a call sees the argument
// type Rational, where Value(0) would be an Integer.
Value r(int n, int d) { return Value(Rational(n, d)); }

TEST(BuiltIns, ResultsAfterSimplification)
{
    // The rows pin the result type as well as the number: 6/3 comes back as Integer 2, while 7/2
    // stays Rational. Integer overflow wraps at 32 bits: 65536 * 65536 is 2^32, which leaves 0,
    // and 3 << 30 is 3221225472, which less 2^32 gives -1073741824. A negative shift count shifts
    // the other way, so 1 << -1 is 1/2 and nothing is lost.
    const struct
    {
        const char* callee;
        // The number of arguments tells negation from subtraction, as both have the callee "-".
        std::vector<Value> arguments;
        const char* result;
    } cases[] = {
        {"/", {Value(7), Value(2)}, "Rational 7/2"},
        {"/", {Value(6), Value(3)}, "Integer 2"},
        {"<<", {Value(1), Value(3)}, "Integer 8"},
        {"<<", {Value(1), Value(-1)}, "Rational 1/2"},
        {">>", {Value(8), Value(2)}, "Integer 2"},
        {">>", {Value(8), Value(-1)}, "Integer 16"},
        {">>", {Value(1), Value(3)}, "Rational 1/8"},
        // Shift counts keep their low five bits.
        {"<<", {Value(1), Value(32)}, "Integer 1"},
        {"<<", {Value(1), Value(31)}, "Integer -2147483648"},
        {"<<", {Value(3), Value(30)}, "Integer -1073741824"},
        {"^", {Value(2), Value(-1)}, "Rational 1/2"},
        {"^", {Value(2), Value(10)}, "Integer 1024"},
        {"^", {Value(-3), Value(3)}, "Integer -27"},
        {"^", {Value(5), Value(0)}, "Integer 1"},
        {"^", {r(2, 3), Value(-2)}, "Rational 9/4"},
        {"+", {Value(INT_MAX), Value(1)}, "Integer -2147483648"},
        {"-", {Value(INT_MIN), Value(1)}, "Integer 2147483647"},
        {"*", {Value(65536), Value(65536)}, "Integer 0"},
        {"-", {Value(INT_MIN)}, "Integer -2147483648"},
        {"+", {Value(1), r(1, 2)}, "Rational 3/2"},
        {"-", {Value(1), r(1, 2)}, "Rational 1/2"},
        {"-", {r(1, 2), Value(1)}, "Rational -1/2"},
        {"*", {r(2, 3), Value(3)}, "Integer 2"},
        {"/", {Value(1), r(1, 2)}, "Integer 2"},
        {"/", {r(3, 4), Value(3)}, "Rational 1/4"},
        {"-", {r(3, 4)}, "Rational -3/4"},
        {"<<", {r(3, 4), Value(2)}, "Integer 3"},
        {"<<", {r(3, 4), Value(-1)}, "Rational 3/8"},
        {">>", {r(3, 4), Value(1)}, "Rational 3/8"},
        {">>", {r(3, 4), Value(-2)}, "Integer 3"},
        {"<", {Value(3), Value(4)}, "Boolean true"},
        {">", {Value(3), Value(4)}, "Boolean false"},
        {"<=", {Value(4), Value(4)}, "Boolean true"},
        {">=", {Value(3), Value(4)}, "Boolean false"},
        {"!", {Value(true)}, "Boolean false"},
        {"+", {Value("ab"), Value("cd")}, "String \"abcd\""},
        {"*", {Value("ab"), Value(3)}, "String \"ababab\""},
        {"*", {Value(3), Value("ab")}, "String \"ababab\""},
        {"*", {Value("ab"), Value(1)}, "String \"ab\""},
        {"*", {Value("abc"), Value(5)}, "String \"abcabcabcabcabc\""},
        {"*", {Value(7), Value("xy")}, "String \"xyxyxyxyxyxyxy\""},
        {"*", {Value("ab"), Value(0)}, "String \"\""},
        {"*", {Value(-2), Value("ab")}, "String \"\""},
        {"+", {Value(1.5), Value(2)}, "Double 3.500000"},
        {"-", {Value(1), Value(0.25)}, "Double 0.750000"},
        {"*", {r(1, 2), Value(3.0)}, "Double 1.500000"},
        {"/", {Value(1.0), Value(4)}, "Double 0.250000"},
        {"^", {Value(2.0), r(1, 2)}, "Double 1.414214"},
        {"^", {Value(4), Value(0.5)}, "Double 2.000000"},
        {"<<", {Value(3.0), Value(-1)}, "Double 1.500000"},
        {">>", {Value(3.0), Value(1)}, "Double 1.500000"},
    };
    // Every row is run even after a mismatch, but the trace names just the operator; the printed
    // values tell which row failed.
    for (const auto& c : cases)
        EXPECT_EQ(described(callOperator(c.callee, c.arguments)), c.result) << c.callee;
}

TEST(BuiltIns, RepetitionBeyondTheStringLimitFailsAtOnce)
{
    // The message is compared whole, so the byte count in it matters: 2 bytes times 2147483647 is
    // 4294967294, beyond a signed 32-bit integer. The length therefore has to be worked out in a
    // wider type before it is held against the limit.
    try {
        callOperator("*", {Value("ab"), Value(INT_MAX)});
        // Reached if no exception was thrown; without it a repetition that went through would pass
        // unnoticed.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message().toStdString(),
                  "String too long: 4294967294 bytes, more than the 16777216 a string can hold.");
    }
    // The limit applies to the resulting length, not to the count: no bytes repeated INT_MAX times
    // are still no bytes.
    EXPECT_EQ(described(callOperator("*", {Value(""), Value(INT_MAX)})), "String \"\"");
}

// -7/2 is -3.5 and gives -3, where rounding down would give -4. An Integer argument is accepted
// too and keeps its value.
TEST(BuiltIns, FloorRoundsTowardZero)
{
    EXPECT_EQ(described(callBuiltIn(Identifier("floor"), {r(7, 2)})), "Integer 3");
    EXPECT_EQ(described(callBuiltIn(Identifier("floor"), {r(-7, 2)})), "Integer -3");
    EXPECT_EQ(described(callBuiltIn(Identifier("floor"), {Value(5)})), "Integer 5");
}

TEST(BuiltIns, DoubleArithmeticIsUnchecked)
{
    // Negation has to flip the sign bit: computing 0.0 - 0.0 instead would give a positive zero.
    const Value negativeZero = callOperator("-", {Value(0.0)});
    EXPECT_EQ(negativeZero.toDouble(), 0.0);
    // Needed beside the comparison above, since -0.0 == 0.0 holds and cannot tell the two zeros
    // apart.
    EXPECT_TRUE(std::signbit(negativeZero.toDouble()));
    EXPECT_TRUE(std::isinf(callOperator("/", {Value(1.0), Value(0.0)}).toDouble()));
    // One Double operand is enough to leave exact arithmetic: the Integer 0 divides as a Double
    // and gives NaN instead of the "Division by zero" failure.
    EXPECT_TRUE(std::isnan(callOperator("/", {Value(0.0), Value(0)}).toDouble()));
}

TEST(BuiltIns, RationalFailures)
{
    const Span span(FileSystemObject(), 2, 1, 2, 7);
    // A negative exponent inverts the base, so a zero base ends as a division by zero.
    EXPECT_EQ(messageOf([] { callOperator("^", {Value(0), Value(-1)}); }), "Division by zero");
    EXPECT_EQ(messageOf([] { callOperator("/", {Value(1), Value(0)}); }), "Division by zero");
    EXPECT_EQ(messageOf([] { callOperator("/", {r(1, 2), Value(0)}); }), "Division by zero");
    EXPECT_EQ(messageOf([] { callOperator("^", {r(0, 1), Value(-3)}); }), "Division by zero");
}

// Builds an array of Integers indexed by Integer, in the order given. The elements first form a
// structured literal, which is then converted to the array type.
Value integerArray(std::vector<int> elements)
{
    List<Value> values;
    for (int e : elements)
        values.add(Value(e));
    // The template is instantiated in two steps, first with the element type and then with the
    // index type.
    const Tyco type = Template::of(ArrayTemplate().instantiate(IntegerType())).instantiate(IntegerType());
    // An array without elements may have no list at all.
    if (elements.empty())
        return Value(type, List<Value>());
    return StructuredType::literal(values).convertedTo(type);
}

// Indices count from 0, so 2 picks the third element. The upper figure in the messages is the
// number of elements and is itself out of range: 3 fails for three elements, and 0 fails for none.
TEST(BuiltIns, ArrayIndexing)
{
    const Value array = integerArray({10, 20, 30});
    EXPECT_EQ(described(callOperator("[]", {array, Value(2)})), "Integer 30");
    const Span span(FileSystemObject(), 5, 1, 5, 5);
    EXPECT_EQ(messageOf([&] {
                  callOperator("[]", {array, Value(3)}, span);
              }),
              "(unknown path)(5,1)-(5,5): Array access out of bounds: 3 is not in the range 0 to 3.");
    EXPECT_EQ(messageOf([&] {
                  callOperator("[]", {array, Value(-1)});
              }),
              "Array access out of bounds: -1 is not in the range 0 to 3.");
    EXPECT_EQ(messageOf([&] {
                  callOperator("[]", {integerArray({}), Value(0)});
              }),
              "Array access out of bounds: 0 is not in the range 0 to 0.");
    // This call fails earlier than the others, in overload resolution: a Rational index matches no
    // candidate for an array indexed by Integer.
    EXPECT_EQ(messageOf([&] {
                  callOperator("[]", {array, r(1, 2)});
              }),
              "No matches for function operator[] with argument types Integer[Integer], Rational.");

    // An indexer that accepts a non-Integer index is not evaluated.
    const Tyco byRational = Template::of(ArrayTemplate().instantiate(IntegerType())).instantiate(RationalType());
    // The array has no elements, yet the expected message concerns the indexer and not the bounds.
    const Value rationalIndexed(byRational, List<Value>());
    EXPECT_EQ(messageOf([&] {
                  callOperator("[]", {rationalIndexed, r(1, 2)});
              }),
              "Evaluating arrays with a non-integer indexer has not been implemented.");
}

TEST(BuiltIns, QuantityArithmetic)
{
    // Exponents go by position: the first dimension is position 0 and the second position 1, so
    // the second list needs a leading zero.
    const int metre[] = {1}, second[] = {0, 1};
    const Value metres(Concrete(ConcreteType(metre, 1), Rational(3)));
    const Value seconds(Concrete(ConcreteType(second, 2), Rational(2)));
    EXPECT_EQ(messageOf([&] { callOperator("+", {metres, seconds}); }), "Unit mismatch");
    EXPECT_EQ(messageOf([&] { callOperator("-", {metres, seconds}); }), "Unit mismatch");

    // Division subtracts exponents and divides magnitudes: 3 over 2 gives 3/2, with exponents 1
    // and -1.
    const Value speed = callOperator("/", {metres, seconds});
    const ConcreteType speedType = ConcreteType::of(speed.type());
    // Stops the test here if the result is not a quantity, before its exponents are read.
    ASSERT_TRUE(speedType.valid());
    EXPECT_EQ(speedType.exponent(0), 1);
    EXPECT_EQ(speedType.exponent(1), -1);
    EXPECT_TRUE(speed.concrete().magnitude() == Rational(3, 2));

    const Value area = callOperator("*", {metres, metres});
    EXPECT_EQ(ConcreteType::of(area.type()).exponent(0), 2);

    EXPECT_TRUE(callOperator("*", {metres, Value(2)}).concrete().magnitude() == Rational(6));
    EXPECT_TRUE(callOperator("*", {r(1, 3), metres}).concrete().magnitude() == Rational(1));
    EXPECT_TRUE(callOperator("/", {metres, Value(6)}).concrete().magnitude() == Rational(1, 2));
    // A plain number counts as having no dimension, so dividing it by a quantity negates the
    // exponent.
    const Value inverse = callOperator("/", {Value(6), metres});
    EXPECT_EQ(ConcreteType::of(inverse.type()).exponent(0), -1);
    // Shifts scale the magnitude by powers of two: 3 << 2 is 12, and 3 << -1 is 3/2.
    EXPECT_TRUE(callOperator("<<", {metres, Value(2)}).concrete().magnitude() == Rational(12));
    EXPECT_TRUE(callOperator("<<", {metres, Value(-1)}).concrete().magnitude() == Rational(3, 2));
    EXPECT_TRUE(callOperator(">>", {metres, Value(1)}).concrete().magnitude() == Rational(3, 2));
    EXPECT_TRUE(callOperator(">>", {metres, Value(-1)}).concrete().magnitude() == Rational(6));

    // A dimensionless result simplifies to its Rational magnitude.
    EXPECT_EQ(described(callOperator("/", {metres, metres})), "Rational 1/1");
}

} // namespace
