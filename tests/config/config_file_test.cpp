// Configuration texts run through ConfigFileT: the settings read back, or
// the complete failure message with its location or span. The statements,
// evaluation (short-circuit, conditionals, array literals, calls), overload
// choice, the built-ins' edge cases, includes and the end-of-load check.
#include "config/config_file.h"
#include "config/lvalue.h"
#include "config/type_nullary.h"
#include "config/type_structured.h"
#include "foundation/exception.h"
#include "foundation/rational.h"
#include "foundation/stream.h"
#include "parse_helpers.h"
#include "tests/support/temporary_directory.h"
#include "value_text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>

namespace {

// The settings of a small program.
void declareSettings(ConfigFile& config)
{
    // The C++ type of the initial value fixes the type of the setting: 2.0 makes zoom a Double and
    // 4 makes count an Integer. A text may therefore give zoom 3/2, but giving count 1.5 fails.
    // The case tables rely on these starting values as well, for instance on count < 5 being true
    // before any assignment.
    config.declare("zoom", 2.0);
    config.declare("showClipping", false);
    config.declare("count", 4);
    config.declare("name", String("x"));
    // Declared by its type alone. String has an empty default, so a text that leaves this setting
    // out still passes the end-of-load check, and the setting then reads back as "".
    config.declare("inputNTSC", Type(StringType()));
    // Three elements of type String give the setting the type String[Integer]. Index 2 is the last
    // valid one, which is why the bounds cases use 3 and -1.
    List<Value> arguments;
    arguments.add(Value(String("prog default.config")));
    arguments.add(Value(String("clip.ntsc")));
    arguments.add(Value(String("extra")));
    config.declare("arguments", arguments);
}

// The members point at string literals, which live as long as the program, so gtest can copy and
// keep the cases freely.
struct TextCase
{
    const char* text;
    const char* setting; // read back after the text ran (nullptr when it fails)
    const char* expected; // the setting's value, or the complete failure message
};

// gtest finds this overload by argument-dependent lookup, so it has to stay in the namespace of
// TextCase. It makes a failing case show its configuration text instead of the bytes of three
// pointers.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.text; }

class ConfigurationText : public testing::TestWithParam<TextCase>
{};

TEST_P(ConfigurationText, SetsOrFails)
{
    const TextCase& c = GetParam();
    // Each case starts from a new object with the declared defaults. Assignments and definitions
    // of one case, such as the x in "Integer x = 1;", cannot reach another.
    ConfigFile config;
    declareSettings(config);
    try {
        config.execute(toString(c.text));
    } catch (const Exception& e) {
        // A case that names a setting was meant to succeed, so an exception is a failure here and
        // its message is printed to show the cause.
        EXPECT_EQ(c.setting, nullptr) << "failed: " << toStd(e.message());
        // expected is a failure message only when no setting is named. Without this condition a
        // case that should have succeeded would also compare its value with the message and report
        // a second, misleading mismatch.
        if (!c.setting) {
            EXPECT_EQ(toStd(e.message()), c.expected);
        }
        // Leaves before the value is read, because in a failure case there is no setting name to
        // build a String from.
        return;
    }
    // ASSERT ends the test here, since the next line builds a String from the pointer and must not
    // see nullptr.
    ASSERT_NE(c.setting, nullptr) << "did not fail";
    EXPECT_EQ(valueText(config.getValue(String(c.setting))), c.expected);
}

// Positions count lines and columns from 1, and a span ends one column after its last character:
// in "showClipping = 1;" the digit stands in column 16, giving (1,16)-(1,17). A failure at the end
// of the text lies one past it, so the eight characters of "zoom = 3" give (1,9). A tab is not
// skipped as white space, hence the failure at column 10 in the last case. The fraction 3/2 stays
// exact in r, whose type comes from the literal 1.5, a Rational.
INSTANTIATE_TEST_SUITE_P(
    Statements, ConfigurationText,
    testing::Values(TextCase{"", "zoom", "2"},
                    TextCase{"// only a comment\n/* and /* nested */ one */\n", "count", "4"},
                    TextCase{"zoom = 3;", "zoom", "3"}, TextCase{"zoom = 1.5;", "zoom", "1.5"},
                    TextCase{"zoom = 3; zoom = 4;", "zoom", "4"},
                    TextCase{"name = \"clip\" + \".avi\";", "name", "clip.avi"},
                    TextCase{"inputNTSC = arguments[1];", "inputNTSC", "clip.ntsc"},
                    TextCase{"Integer count2 = 4;", "count2", "4"}, TextCase{"Integer n;", "n", "0"},
                    TextCase{"Boolean b;", "b", "false"}, TextCase{"Integer x = 1; x = x + 1;", "x", "2"},
                    TextCase{"TypeOf(1.5) r = 3/2;", "r", "3/2"}, TextCase{"TypeOf(zoom) z = 2;", "z", "2"},
                    TextCase{"showClipping = 1;", nullptr,
                             "(unknown path)(1,16)-(1,17): Assigning to showClipping: No conversion from type Integer "
                             "to type Boolean is available."},
                    TextCase{"count = 1.5;", nullptr,
                             "(unknown path)(1,9)-(1,12): Assigning to count: No conversion from type Rational to type "
                             "Integer is available."},
                    TextCase{"count = (1, 2);", nullptr,
                             "(unknown path)(1,9)-(1,15): Assigning to count: No conversion from type (Integer, "
                             "Integer) to type Integer is available."},
                    TextCase{"Integer count = 2;", nullptr, "(unknown path)(1,9)-(1,14): count already exists"},
                    // Only Integer and Boolean are type names; Double is reached through
                    // TypeOf, and has no default value.
                    TextCase{"Double d;", nullptr, "(unknown path)(1,1)-(1,7): Unknown type Double"},
                    TextCase{"TypeOf(zoom) d;", nullptr, "No conversion to type Double is available."},
                    TextCase{"Integer* p;", nullptr, "No conversion to type Integer* is available."},
                    TextCase{"5 = 3;", nullptr,
                             "(unknown path)(1,1): Expected an include statement, an object creation statement "
                             "or an assignment statement."},
                    TextCase{"zoom = 1;\n  = 3;", nullptr,
                             "(unknown path)(2,3): Expected an include statement, an object creation statement "
                             "or an assignment statement."},
                    TextCase{"zoom = ;", nullptr, "(unknown path)(1,8): Expected expression."},
                    TextCase{"zoom = 3", nullptr, "(unknown path)(1,9): Expected ';', found end of file."},
                    TextCase{"zoom 3;", nullptr, "(unknown path)(1,6): Expected '=', found '3'."},
                    TextCase{"include ;", nullptr, "(unknown path)(1,9): Expected expression."},
                    TextCase{"include 3;", nullptr, "No conversion from type Integer to type String is available."},
                    TextCase{"Integer ;", nullptr, "(unknown path)(1,9): Identifier expected"},
                    TextCase{"Integer operator+ = 3;", nullptr,
                             "(unknown path)(1,9)-(1,18): Cannot create an object with operator name"},
                    TextCase{"Integer count3", nullptr, "(unknown path)(1,15): Expected ';', found end of file."},
                    TextCase{"floor(1) = 2;", nullptr, "LValue required"},
                    TextCase{"x = 1;", nullptr, "(unknown path)(1,1)-(1,2): Unknown identifier x"},
                    TextCase{"Real x;", nullptr, "(unknown path)(1,1)-(1,5): Unknown type Real"},
                    TextCase{"Integer(Boolean) f;", nullptr,
                             "(unknown path)(1,1)-(1,17): Type constructor specifier Integer(Boolean) does not "
                             "specify a type but a type constructor of kind <...>."},
                    TextCase{"TypeOf((1, 2)) t;", nullptr,
                             "(unknown path)(1,1)-(1,15): Type constructor specifier (1/1, 2/1) does not specify "
                             "a type but a type constructor of kind <...>."},
                    TextCase{"zoom = 1;\tzoom = 2;", nullptr,
                             "(unknown path)(1,10): Expected an include statement, an object creation statement "
                             "or an assignment statement."}));

// Division by zero serves as a tripwire: floor(1 / 0) throws when evaluated, so "false && ..." can
// give false only if the right operand is skipped. The nested conditional works the same way. With
// count at 4 the first condition holds and gives 1, and the inner condition 2, which is not a
// Boolean, is never looked at. A call such as floor(...) needs the static type of its argument to
// choose an overload, so there the mismatched branches 1 and 2.5 do fail.
INSTANTIATE_TEST_SUITE_P(
    Evaluation, ConfigurationText,
    testing::Values(
        TextCase{"count = floor;", nullptr, "(unknown path)(1,9)-(1,14): Unknown identifier floor"},
        TextCase{"showClipping = false && floor(1 / 0) < 1;", "showClipping", "false"},
        TextCase{"showClipping = true || floor(1 / 0) < 1;", "showClipping", "true"},
        TextCase{"showClipping = true && floor(1 / 0) < 1;", nullptr, "Division by zero"},
        TextCase{"showClipping = !showClipping && count < 5;", "showClipping", "true"},
        TextCase{"count = 1 && true;", nullptr,
                 "(unknown path)(1,9)-(1,10): Logical operator requires operand of type Boolean."},
        TextCase{"showClipping = true && 2;", nullptr,
                 "(unknown path)(1,24)-(1,25): Logical operator requires operand of type Boolean."},
        TextCase{"count = showClipping ? 1 : 2;", "count", "2"},
        TextCase{"count = count < 5 ? 1 : 2 ? 3 : 4;", "count", "1"},
        TextCase{"count = count ? 1 : 2;", nullptr,
                 "(unknown path)(1,9)-(1,14): Conditional operator requires operand of type Boolean."},
        // The branches' types are only compared when a static type is asked for.
        TextCase{"zoom = showClipping ? 1 : 2.5;", "zoom", "2.5"},
        TextCase{"count = floor(showClipping ? 1 : 2.5);", nullptr,
                 "(unknown path)(1,15)-(1,37): True expression has type Integer and false expression "
                 "has type Rational."},
        TextCase{"count = floor({1, 2, \"a\"});", nullptr,
                 "(unknown path)(1,22)-(1,25): Array literal has inconsistent types. Element 0 has "
                 "type Integer, element2 has type String."},
        TextCase{"count = 3(4);", nullptr, "(unknown path)(1,9)-(1,10): Expression is not a function."},
        TextCase{"count = Integer(3);", nullptr,
                 "(unknown path)(1,9)-(1,19): Only structure types can be constructed at the moment."},
        TextCase{"name = \"a$(true)b$(count > 3 && true)\";", "name", "atruebtrue"},
        TextCase{"name = \"$name!\";", nullptr, "(unknown path)(1,10)-(1,14): Expression has no members"},
        TextCase{"zoom.x = 1;", nullptr, "(unknown path)(1,1)-(1,5): Expression has no members"},
        TextCase{"name = ###\nraw $x\n###;", "name", "raw $x\n"},
        TextCase{"arguments = {\"a\", \"b\"}; name = arguments[1];", "name", "b"},
        // The empty literal stands for a default, and arrays have none.
        TextCase{
            "arguments = {};", nullptr,
            "(unknown path)(1,13)-(1,15): Assigning to arguments: No conversion to type String[Integer] is available."},
        TextCase{"arguments = {1};", nullptr,
                 "(unknown path)(1,13)-(1,16): Assigning to arguments: No conversion to type String[Integer] is "
                 "available: Cannot convert child member 0"},
        TextCase{"count = Integer x = 7;", "count", "7"}));

// A negative shift count shifts the other way: 1 << -1 is 1/2 and 8 >> -1 is 16. Division gives an
// exact Rational, which becomes an Integer when it is whole, so 6 / 3 fits count. The exponent -1
// needs its parentheses because the grammar accepts no prefix operator directly after ^. Negating
// zero goes through zoom so that the operand is a Double; an Integer zero has no sign to keep. In
// the bounds message the upper end is the element count, itself already out of range.
INSTANTIATE_TEST_SUITE_P(
    BuiltIns, ConfigurationText,
    testing::Values(TextCase{"zoom = 7 / 2;", "zoom", "3.5"}, TextCase{"count = 6 / 3;", "count", "2"},
                    TextCase{"count = 1 << 3;", "count", "8"}, TextCase{"zoom = 1 << -1;", "zoom", "0.5"},
                    TextCase{"count = 8 >> -1;", "count", "16"}, TextCase{"count = 8 >> 2;", "count", "2"},
                    TextCase{"zoom = 2 ^ (-1);", "zoom", "0.5"},
                    TextCase{"zoom = 0 ^ (-1);", nullptr, "Division by zero"},
                    TextCase{"count = 2 ^ 10;", "count", "1024"}, TextCase{"count = floor(7 / 2);", "count", "3"},
                    TextCase{"count = floor(-7 / 2);", "count", "-3"},
                    TextCase{"count = 2147483647 + 1;", "count", "-2147483648"},
                    TextCase{"zoom = 0; zoom = -zoom;", "zoom", "-0"}, TextCase{"name = \"ab\" * 3;", "name", "ababab"},
                    TextCase{"name = 3 * \"ab\";", "name", "ababab"}, TextCase{"name = \"ab\" * 0;", "name", ""},
                    TextCase{"name = \"ab\" * (-2);", "name", ""},
                    // Integer + Rational picks the Integer-Rational addition; Double +
                    // Integer the Double-Rational one.
                    TextCase{"zoom = count + 0.5;", "zoom", "4.5"}, TextCase{"zoom = zoom + 1;", "zoom", "3"},
                    TextCase{"zoom = 1 + true;", nullptr,
                             "(unknown path)(1,8)-(1,16): No matches for function operator+ with argument types "
                             "Integer, Boolean."},
                    TextCase{"showClipping = 1 == 1;", nullptr,
                             "(unknown path)(1,16)-(1,22): No matches for function operator== with argument "
                             "types Integer, Integer."},
                    TextCase{"count = -\"a\";", nullptr,
                             "(unknown path)(1,9)-(1,13): No matches for function operator- with argument types "
                             "String."},
                    TextCase{"name = arguments[2];", "name", "extra"},
                    TextCase{"name = arguments[3];", nullptr,
                             "(unknown path)(1,8)-(1,20): Array access out of bounds: 3 is not in the range 0 "
                             "to 3."},
                    TextCase{"name = arguments[-1];", nullptr,
                             "(unknown path)(1,8)-(1,21): Array access out of bounds: -1 is not in the range 0 "
                             "to 3."}));

TEST(ConfigFile, NegativeZeroKeepsItsSign)
{
    ConfigFile config;
    declareSettings(config);
    config.execute("zoom = 0; zoom = -zoom;");
    // signbit is needed because -0.0 == 0.0 is true, so comparing the values would pass even if
    // the sign had been lost.
    EXPECT_TRUE(std::signbit(config.getDouble("zoom")));
}

TEST(ConfigFile, TypedReadersReturnPayloads)
{
    ConfigFile config;
    declareSettings(config);
    // 5/4 is 1.25, which binary floating point holds exactly, so the reader can be checked with
    // plain equality.
    config.execute("zoom = 5/4; count = 7; showClipping = true; name = \"n\";");
    EXPECT_EQ(config.getDouble("zoom"), 1.25);
    EXPECT_EQ(config.getInteger("count"), 7);
    EXPECT_TRUE(config.getBoolean("showClipping"));
    EXPECT_EQ(toStd(config.getString("name")), "n");
    // Not assigned by the text: the reader returns the empty default of the String type instead of
    // failing.
    EXPECT_EQ(toStd(config.getString("inputNTSC")), "");
}

TEST(ConfigFile, ReadingAnUndeclaredNameFailsNamingIt)
{
    ConfigFile config;
    declareSettings(config);
    try {
        // The name is looked up at the time of reading, from C++ code and not from a configuration
        // text, so the message below carries no path or position.
        config.getInteger("brightness");
        // Reached only when nothing was thrown. The handler below catches Exception alone, and a
        // gtest failure is recorded without throwing one.
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(toStd(e.message()), "Unknown setting brightness");
    }
}

TEST(ConfigFile, DeclaringTwiceReplacesTheDeclaration)
{
    ConfigFile config;
    config.declare("level", 3);
    // The second declaration changes the type from Integer to String as well as the value. This
    // differs from a definition inside a text, where "Integer count = 2;" fails because count
    // already exists.
    config.declare("level", "high");
    EXPECT_EQ(toStd(config.getString("level")), "high");
    // Shows that the new type is the one in force: if the Integer type had survived, assigning
    // "low" would fail to convert.
    config.execute("level = \"low\";");
    EXPECT_EQ(toStd(config.getString("level")), "low");
}

TEST(ConfigFile, EndOfLoadRequiresEveryMemberToHaveAValue)
{
    ConfigFile config;
    // Double has no default value, unlike String, Integer and Boolean, so a declaration by type
    // alone leaves gamma without any value.
    config.declare("gamma", Type(DoubleType()));
    try {
        // A text without statements still runs the check at its end, which is what throws here.
        config.execute("// gamma is never assigned\n");
        FAIL();
    } catch (const Exception& e) {
        // The location is the path alone, because no statement is to blame and there is no span to
        // point at.
        EXPECT_EQ(toStd(e.message()), "(unknown path): gamma not defined and no default is available.");
    }
    // The object stays usable after the failed execute: gamma is still declared, and this text
    // gives it a value before the check runs again.
    config.execute("gamma = 2.2;");
    // 2.2 has no exact binary form and is read as a fraction before it becomes a Double, so the
    // comparison allows a few units in the last place.
    EXPECT_DOUBLE_EQ(config.getDouble("gamma"), 2.2);
}

TEST(ConfigFile, ReadingAMemberWithoutAValueFails)
{
    ConfigFile config;
    config.declare("gamma", Type(DoubleType()));
    config.declare("zoom", 1.0);
    try {
        // Evaluating the right side fails before the end-of-load check is reached. The message
        // shows which of the two it was: it carries the span of the word gamma, columns 8 to 13,
        // where the check would give the path only.
        config.execute("zoom = gamma;");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(toStd(e.message()), "(unknown path)(1,8)-(1,13): gamma not defined and no default is available.");
    }
}

// An object whose type has a String member "*" learns its own name; a
// structured member can be constructed, read and assigned.
TEST(ConfigFile, ObjectsOfStructuredTypesKnowTheirNames)
{
    ConfigFile config;
    List<StructuredType::Member> members;
    // Members are matched by position when a Tube is built, so "*" comes first and size second.
    // The third argument is the default that a definition without a value uses.
    members.add(StructuredType::Member("*", StringType(), Value(String())));
    members.add(StructuredType::Member("size", IntegerType(), Value(1)));
    // The type has to be in the scope before the text runs, since "Tube small;" looks the name up
    // while the statement is being read.
    config.scope().addType(StructuredType("Tube", members));
    config.declare("count", 0);
    // small starts from the member defaults, an empty name and size 1, and big from the
    // constructor call. In both the "*" member then takes the object's own name, so "ignored" is
    // replaced by "big" while the 5 is kept.
    config.execute("Tube small; Tube big = Tube(\"ignored\", 5); count = big.size;");
    EXPECT_EQ(config.getInteger("count"), 5);
    Value small = config.getValue("small");
    EXPECT_EQ(valueText(small.members().find(Identifier("*"))->value), "small");
    EXPECT_EQ(valueText(small.members().find(Identifier("size"))->value), "1");
    Value big = config.getValue("big");
    EXPECT_EQ(valueText(big.members().find(Identifier("*"))->value), "big");
    // The literal mixes a String and an Integer, which would be an error if its static type were
    // asked for. An assignment instead converts each element to the member at its position, so
    // size becomes 9. It also shows that small persists from one execute to the next.
    config.execute("small = {\"s\", 9}; count = small.size;");
    EXPECT_EQ(config.getInteger("count"), 9);
}

// One statement from outside a file, as a command line gives it: executed as
// in a file, its failures named by their origin instead of a position.
TEST(ConfigFile, AStatementFromOutsideAFileNamesItsOriginInFailures)
{
    ConfigFile config;
    declareSettings(config);
    // The second argument is free text. It is not parsed, and it appears in front of the message
    // in the place where a file would have its path and position.
    config.executeAssignment(String("zoom = 3 / 4;"), String("Argument 2 (zoom=3 / 4)"));
    EXPECT_EQ(config.getDouble("zoom"), 0.75);
    struct Case
    {
        const char* statement;
        const char* message;
    };
    // All cases run on the same object, which works because none of them is supposed to get as far
    // as changing count. The fourth has a second statement, and the fifth a kind of statement that
    // a file may contain but a single assignment may not.
    for (const Case& c :
         {Case{"zoom = x;", "Unknown identifier x"}, Case{"zoom = ;", "Expected expression."},
          Case{"zoom = \"a\";", "Assigning to zoom: No conversion from type String to type Double is available."},
          Case{"zoom = 1; count = 2;", "Expected the end of the statement."},
          Case{"include \"x\";", "Expected an assignment statement."}}) {
        try {
            config.executeAssignment(String(c.statement), String("Argument 3 (a)"));
            // ADD_FAILURE records the miss and goes on, where FAIL would return from the test and
            // leave the remaining cases unchecked.
            ADD_FAILURE() << c.statement;
        } catch (const Exception& e) {
            EXPECT_EQ(toStd(e.message()), std::string("Argument 3 (a): ") + c.message) << c.statement;
        }
    }
    // Still the declared 4, so "count = 2;" was not executed after the first statement of its
    // text.
    EXPECT_EQ(config.getInteger("count"), 4);
}

// Files written into a directory made for the test.
class ConfigFileIncludes : public testing::Test
{
protected:
    // An output file stream does not create missing directories, so sub must exist before a test
    // writes "sub/a.config".
    void SetUp() override { std::filesystem::create_directory(_directory / "sub"); }

    void write(const std::string& name, const std::string& text)
    {
        // The unnamed stream is destroyed at the end of this statement, which flushes and closes
        // the file before a test loads it. Binary mode keeps "\n" as one character on every
        // platform.
        std::ofstream(_directory / name, std::ios::binary) << text;
    }
    FileSystemObject path(const std::string& name) const
    {
        return FileSystemObject(toString((_directory / name).string()));
    }
    // Built from the same expression as path(), so that the text expected in a message matches the
    // path that was loaded, separators included.
    std::string pathText(const std::string& name) const { return (_directory / name).string(); }

    // Must be declared before _directory: members are initialised in the order of their
    // declaration, and the initialiser of _directory calls path() on this one.
    const test_support::TemporaryDirectory _temporary;
    const std::filesystem::path _directory = _temporary.path();
};

// Include names are relative to the file being executed, which is the last
// file loaded: after including sub/a.config, "b.config" is looked for in sub.
TEST_F(ConfigFileIncludes, NamesAreRelativeToTheCurrentFile)
{
    // Once both includes are done the main file carries on with its own third line, so count is
    // the 5 from a.config plus 1.
    write("main.config", "include \"sub/a.config\";\ninclude \"b.config\";\ncount = count + 1;\n");
    write("sub/a.config", "count = 5;\n");
    // b.config exists in sub and not beside main.config, so the load can succeed only if the name
    // is resolved against the directory of a.config.
    write("sub/b.config", "zoom = 7;\n");
    ConfigFile config;
    declareSettings(config);
    config.load(path("main.config"));
    EXPECT_EQ(config.getInteger("count"), 6);
    EXPECT_EQ(config.getDouble("zoom"), 7.0);
    // The current file is not set back after an include. Even though the last statement came from
    // main.config, file() still names b.config.
    EXPECT_EQ(toStd(config.file().path()), pathText("sub/b.config"));
}

// A text that stands in for a file (the program's own default.config)
// behaves as if it had been read from that file, which need not exist.
TEST_F(ConfigFileIncludes, TextStandingInForAFileIncludesAndFailsThere)
{
    write("sub/a.config", "count = 5;\n");
    ConfigFile config;
    declareSettings(config);
    config.load(path("stand-in.config"), "include \"sub/a.config\";\n");
    EXPECT_EQ(config.getInteger("count"), 5);
    try {
        // A separate object, so the failing text does not run on top of the settings and the
        // current file left by the first load.
        ConfigFile other;
        declareSettings(other);
        other.load(path("stand-in.config"), "zoom = ;\n");
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(toStd(e.message()), pathText("stand-in.config") + "(1,8): Expected expression.");
    }
}

TEST_F(ConfigFileIncludes, FailuresNameTheIncludedFile)
{
    write("main.config", "zoom = 1;\ninclude \"sub/bad.config\";\n");
    write("sub/bad.config", "\n  zoom = zoom +;\n");
    ConfigFile config;
    declareSettings(config);
    try {
        config.load(path("main.config"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(toStd(e.message()), pathText("sub/bad.config") + "(2,16): Expected expression");
    }
}

// An included file ends with its own end-of-load check.
TEST_F(ConfigFileIncludes, EndOfLoadCheckRunsForTheIncludedFile)
{
    // gamma is assigned after the include, which is too late: the check at the end of inc.config
    // runs first and finds it without a value. A setting without a default must therefore be
    // assigned before the first include that completes.
    write("main.config", "include \"inc.config\";\ngamma = 1;\n");
    write("inc.config", "// nothing\n");
    ConfigFile config;
    config.declare("gamma", Type(DoubleType()));
    try {
        config.load(path("main.config"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(toStd(e.message()), pathText("inc.config") + ": gamma not defined and no default is available.");
    }
}

TEST_F(ConfigFileIncludes, MissingFileFailsWithTheStreamMessage)
{
    write("main.config", "include \"absent.config\";\n");
    ConfigFile config;
    try {
        config.load(path("main.config"));
        FAIL();
    } catch (const Exception& e) {
        // rfind with start position 0 can match only at the beginning, so this is a test for a
        // prefix. What follows the colon is left unchecked because it depends on the system.
        EXPECT_EQ(toStd(e.message()).rfind("Opening file " + pathText("absent.config") + " : ", 0), 0u)
            << toStd(e.message());
    }
}

} // namespace
