// The type-specifier grammar: suffixes applied left to right, function
// suffixes taken only when complete, template argument groups joined or
// dropped as a whole, the "Class" and "TypeOf" forms, and their failures.
#include "config/expression_nodes.h"
#include "config/tokens.h"
#include "config/type_specifier_parser.h"
#include "parse_helpers.h"

#include <gtest/gtest.h>

namespace {

using SpecifierCase = ParseCase;

class TypeSpecifiers : public testing::TestWithParam<SpecifierCase>
{};

// The same table type serves both suites: a row with an error is compared by message alone, a row
// without one by the text built and the rest left unread.
TEST_P(TypeSpecifiers, ParseWithTheirText)
{
    const SpecifierCase& c = GetParam();
    ParseOutcome outcome = parseOutcome(c.input, [](CharacterSource& s) { return parseTycoSpecifier(s); });
    expectOutcome(c, outcome);
}

// A suffix that can't be completed is given back whole, so the unread rest starts at its opening
// bracket: Integer(3) stops before "(3)", and Array<Integer>< gives up the finished group too,
// because an opened group follows it. Spaces after a specifier are consumed, which is why Integer
// x leaves just "x". Class{} yields a valid specifier with empty text, which differs from
// "<absent>". The words Class and TypeOf count only as whole names, so Classy and TypeOfX are
// ordinary identifiers.
INSTANTIATE_TEST_SUITE_P(
    Forms, TypeSpecifiers,
    testing::Values(
        SpecifierCase{"Integer x", "Integer", "x", ""}, SpecifierCase{"Integer(3)", "Integer", "(3)", ""},
        SpecifierCase{"Integer(Boolean)", "Integer(Boolean)", "", ""}, SpecifierCase{"Integer()", "Integer()", "", ""},
        SpecifierCase{"Integer( Boolean , Integer ) x", "Integer(Boolean, Integer)", "x", ""},
        SpecifierCase{"Integer**", "Integer**", "", ""},
        SpecifierCase{"Integer*(Boolean)*", "Integer*(Boolean)*", "", ""},
        SpecifierCase{"Integer()()", "Integer()()", "", ""},
        SpecifierCase{"Array<Integer><Integer>", "Array<Integer, Integer>", "", ""},
        SpecifierCase{"Array< Integer , Boolean >*", "Array<Integer, Boolean>*", "", ""},
        SpecifierCase{"Array<Array<Integer>>", "Array<Array<Integer>>", "", ""},
        SpecifierCase{"Array<Integer", "Array", "<Integer", ""},
        SpecifierCase{"Array<Integer><", "Array", "<Integer><", ""}, SpecifierCase{"Array<>", "Array", "<>", ""},
        SpecifierCase{"Array <Integer>", "Array<Integer>", "", ""}, SpecifierCase{"Class{}", "", "", ""},
        SpecifierCase{"Class { } x", "", "x", ""}, SpecifierCase{"Classy", "Classy", "", ""},
        SpecifierCase{"TypeOfX", "TypeOfX", "", ""}, SpecifierCase{"TypeOf(1 + 2)", "operator+(1/1, 2/1)", "", ""},
        SpecifierCase{"TypeOf( x )*", "x*", "", ""}, SpecifierCase{"integer", "<absent>", "integer", ""},
        SpecifierCase{"(Integer)", "<absent>", "(Integer)", ""}));

// These inputs fail instead of backing out because the parser is already committed. After a first
// argument and a comma another type must follow, so Integer(Boolean, 3) fails at column 18, where
// the 3 stands, although Integer(3) merely drops its suffix. Class and TypeOf likewise insist on
// their brackets once the word has been read.
INSTANTIATE_TEST_SUITE_P(
    Failures, TypeSpecifiers,
    testing::Values(SpecifierCase{"Integer(Boolean, 3)", "", "", "(unknown path)(1,18): Type specifier expected"},
                    SpecifierCase{"Array<Integer, >", "", "", "(unknown path)(1,16): Type specifier expected"},
                    SpecifierCase{"Class", "", "", "(unknown path)(1,6): Expected '{', found end of file."},
                    SpecifierCase{"Class{ x", "", "", "(unknown path)(1,8): Expected '}', found 'x'."},
                    SpecifierCase{"TypeOf x", "", "", "(unknown path)(1,8): Expected '(', found 'x'."},
                    SpecifierCase{"TypeOf()", "", "", "(unknown path)(1,8): Expected expression"},
                    SpecifierCase{"TypeOf(x;", "", "", "(unknown path)(1,9): Expected ')', found ';'."}));

// Suffixes apply left to right: Integer*(Boolean)* is a pointer to a
// function (taking Boolean) that returns a pointer to Integer.
TEST(TypeSpecifiers, SuffixesNestLeftToRight)
{
    CharacterSource s = sourceFor("Integer*(Boolean)*");
    TycoSpecifier specifier = parseTycoSpecifier(s);
    // The last suffix forms the outermost body, so the checks walk the text from right to left.
    // Each ASSERT_NE ends the test before a null body would be dereferenced by the next step.
    auto pointer = specifier.as<TypeSpecifier::PointerBody>();
    ASSERT_NE(pointer, nullptr);
    auto function = pointer->referent().as<TypeSpecifier::FunctionBody>();
    ASSERT_NE(function, nullptr);
    EXPECT_EQ(function->parameters().count(), 1);
    auto inner = function->returnType().as<TypeSpecifier::PointerBody>();
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(toStd(inner->referent().toString()), "Integer");
    // The text has 18 characters, and the span ends one column past the last of them. It covers
    // the whole specifier, not just the final star.
    EXPECT_EQ(toStd(specifier.span().toString()), "(unknown path)(1,1)-(1,19)");
}

TEST(TypeSpecifiers, TemplateGroupsJoinIntoOneInstantiation)
{
    CharacterSource s = sourceFor("Array<Integer><Boolean>");
    TycoSpecifier specifier = parseTycoSpecifier(s);
    auto instantiation = specifier.as<TycoSpecifier::InstantiationBody>();
    ASSERT_NE(instantiation, nullptr);
    EXPECT_EQ(toStd(instantiation->identifier().name()), "Array");
    // Both bracket groups land in one argument list, so the count is 2 on a single instantiation
    // rather than 1 on each of two nested ones.
    EXPECT_EQ(instantiation->arguments().body()->arguments().count(), 2);
}

TEST(TypeSpecifiers, TypeIdentifiersAreEqualByName)
{
    CharacterSource s = sourceFor("Integer  Integer Boolean");
    // The three calls share one source and must run in this order, since each one moves it past a
    // name and the spaces behind it. The second Integer starts at column 10, so a and b are equal
    // despite their different positions.
    TycoIdentifier a = parseTycoIdentifier(s);
    TycoIdentifier b = parseTycoIdentifier(s);
    TycoIdentifier c = parseTycoIdentifier(s);
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    // This identifier is built from plain text and was never parsed, which shows that the source
    // position takes no part in equality.
    EXPECT_TRUE(a == TycoIdentifier("Integer"));
    EXPECT_FALSE(a == c);
}

} // namespace
