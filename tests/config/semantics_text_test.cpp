// Configuration texts that exercise conversions, overload choice and the
// built-ins through the configuration file object: the setting read back,
// or the complete failure message.
#include "config/config_file.h"
#include "config/type_nullary.h"
#include "semantics_helpers.h"
#include "value_text.h"

#include <gtest/gtest.h>

namespace {

// A row either names a setting and gives its text after the run, or leaves the setting null and
// gives the failure message in the same expected field.
struct Case
{
    const char* text;
    const char* setting; // read back after the text ran; nullptr when it fails
    const char* expected;
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.text; }

class SemanticsText : public testing::TestWithParam<Case>
{};

TEST_P(SemanticsText, SetsOrFails)
{
    const Case& c = GetParam();
    ConfigFile config;
    // The four scalar initial values give the settings the types that the rows assign to. A Double
    // zoom accepts 1 / 0-style results as infinity, while an Integer count refuses 7/2.
    config.declare("zoom", 2.0);
    config.declare("count", 4);
    config.declare("flag", false);
    config.declare("name", String("x"));
    List<Value> arguments;
    arguments.add(Value(String("first")));
    arguments.add(Value(String("second")));
    config.declare("arguments", arguments);
    // Success and failure are read through one channel: the text of the setting is itself thrown
    // as an Exception, so messageOf returns it just as it returns a real failure message. With a
    // null setting nothing is thrown here, so the expected message has to come from execute.
    const std::string outcome = messageOf([&] {
        config.execute(String(std::string_view(c.text)));
        if (c.setting != nullptr)
            throw Exception(String(std::string_view(valueText(config.getValue(String(std::string_view(c.setting)))))));
    });
    EXPECT_EQ(outcome, c.expected);
}

// Conversion from Rational to Integer depends on the value: 1.5 * 2 is 3/1 and fits count, while 7
// / 2 stays 7/2 and is refused. A variable of type Rational keeps its denominator in the text,
// hence 1024/1. An empty list converts to 0 for an Integer and to empty text for a String, but has
// no conversion to Double or to the array type. Spans end one column past the last character: 7 /
// 2 fills columns 9 to 13 and reads (1,9)-(1,14).
INSTANTIATE_TEST_SUITE_P(
    Conversions, SemanticsText,
    testing::Values(
        Case{"arguments = {\"a\", \"b\"}; name = arguments[1];", "name", "b"},
        Case{"arguments = {\"a\", 2};", nullptr,
             "(unknown path)(1,13)-(1,21): Assigning to arguments: No conversion to type String[Integer] is available: "
             "Cannot convert child member 1"},
        Case{
            "arguments = {};", nullptr,
            "(unknown path)(1,13)-(1,15): Assigning to arguments: No conversion to type String[Integer] is available."},
        Case{"count = {};", "count", "0"}, Case{"name = {};", "name", ""},
        Case{"zoom = {};", nullptr,
             "(unknown path)(1,8)-(1,10): Assigning to zoom: No conversion to type Double is available."},
        Case{"TypeOf(1.5) r = 7 / 2;", "r", "7/2"}, Case{"TypeOf(1.5) r = 2 ^ 10;", "r", "1024/1"},
        Case{"TypeOf(1.5) r = 3/4 << 2;", "r", "3/1"}, Case{"TypeOf(1.5) r = 1.5; r = 1.25 >> 1;", "r", "5/8"},
        Case{"TypeOf(\"\") s = 3;", nullptr, "No conversion from type Integer to type String is available."},
        Case{"count = 1.5 * 2;", "count", "3"},
        Case{"count = 7 / 2;", nullptr,
             "(unknown path)(1,9)-(1,14): Assigning to count: No conversion from type Rational to type Integer is "
             "available."}));

// The type of the operands picks the overload. A literal such as 1.0 is a Rational, so floor(1.0)
// matches, while floor(zoom) meets a Double and finds nothing. With zoom at 2, zoom ^ 0.5 is the
// square root of 2, and zoom / 0 gives inf because the division is done in Double.
INSTANTIATE_TEST_SUITE_P(
    Overloads, SemanticsText,
    testing::Values(
        Case{"zoom = zoom ^ 0.5;", "zoom", "1.41421"}, Case{"zoom = zoom * (1/3) * 3;", "zoom", "2"},
        Case{"zoom = zoom / 0;", "zoom", "inf"},
        // An Integer and a Rational fit both mixed Double powers, and neither is
        // narrower in both parameters.
        Case{"zoom = 2 ^ 0.5;", nullptr,
             "(unknown path)(1,8)-(1,15): Ambiguous function call of operator^ with argument types Integer, Rational. "
             "Could be Double(Rational, Double) or Double(Double, Rational)."},
        Case{"count = floor(1.0);", "count", "1"},
        Case{"count = floor(zoom);", nullptr,
             "(unknown path)(1,9)-(1,20): No matches for function floor with argument types Double."},
        Case{"name = \"x\" + 1;", nullptr,
             "(unknown path)(1,8)-(1,15): No matches for function operator+ with argument types String, Integer."},
        Case{"flag = !1;", nullptr,
             "(unknown path)(1,8)-(1,10): No matches for function operator! with argument types Integer."},
        Case{"count = 5 % 2;", nullptr,
             "(unknown path)(1,9)-(1,14): No matches for function operator% with argument types Integer, Integer."}));

// Integer arithmetic wraps at 32 bits: -2147483647 - 2 comes round to 2147483647, and 65536 *
// 65536 is 2^32, which leaves 0. A left shift by 32 acts as a shift by 0. A right shift of an
// Integer keeps the fraction, so 1 >> 2 is 0.25, and a negative count reverses the direction: 2 <<
// -2 is 0.5. The row (2/3) ^ (-2) * 4 works out as 9/4 * 4 = 9. Integer division by zero fails
// with a message that carries no location.
INSTANTIATE_TEST_SUITE_P(
    BuiltIns, SemanticsText,
    testing::Values(Case{"count = 1 << 32;", "count", "1"}, Case{"count = 1 << 31;", "count", "-2147483648"},
                    Case{"count = -2147483647 - 2;", "count", "2147483647"},
                    Case{"count = 65536 * 65536;", "count", "0"}, Case{"zoom = 1 >> 2;", "zoom", "0.25"},
                    Case{"zoom = zoom << -2;", "zoom", "0.5"}, Case{"count = (2/3) ^ (-2) * 4;", "count", "9"},
                    Case{"count = 1 / 0;", nullptr, "Division by zero"},
                    Case{"flag = 3 <= 3 && !(4 < 3);", "flag", "true"},
                    Case{"name = \"abc\" * 5;", "name", "abcabcabcabcabc"}));

} // namespace
