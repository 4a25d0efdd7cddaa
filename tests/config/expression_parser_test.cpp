// The expression grammar: grouping (shown through the node texts, which
// print operator calls as calls and parenthesise only the logical and
// conditional forms), the list forms, the places where a construct is
// absent and consumes nothing, and the parse failures with their locations.
#include "config/expression_nodes.h"
#include "config/expression_parser.h"
#include "parse_helpers.h"

#include <gtest/gtest.h>

namespace {

// input splits into what became the node and what is left over. Checking rest as well as text
// catches a parser that recognises the right construct but reads too far.
struct GrammarCase
{
    const char* input;
    const char* text; // "<absent>" when nothing is recognised
    const char* rest; // what stays unread
};

// The lambda takes the source by reference, so the characters still unread after parseExpression
// can be reported in rest.
ParseOutcome parseExpressionOutcome(const std::string& input)
{
    return parseOutcome(input, [](CharacterSource& s) { return parseExpression(s); });
}

class ExpressionGrammar : public testing::TestWithParam<GrammarCase>
{};

TEST_P(ExpressionGrammar, GroupsAndConsumes)
{
    const GrammarCase& c = GetParam();
    ParseOutcome outcome = parseExpressionOutcome(c.input);
    // Compared first so that an unexpected parse failure shows its own message, ahead of the
    // mismatches in text and rest that follow from it.
    EXPECT_EQ(outcome.error, "");
    EXPECT_EQ(outcome.text, c.text);
    EXPECT_EQ(outcome.rest, c.rest);
}

// Numbers print as fractions because literals are exact: 2 appears as 2/1. Operators of one level
// group to the left, so 8 - 4 - 2 is (8 - 4) - 2, which is 2 and not 6. The power operator groups
// to the right, making 2 ^ 3 ^ 2 two to the ninth, and binds tighter than a prefix minus, so -2 ^
// 2 is -(2 ^ 2).
INSTANTIATE_TEST_SUITE_P(
    Precedence, ExpressionGrammar,
    testing::Values(GrammarCase{"1 + 2 * 3", "operator+(1/1, operator*(2/1, 3/1))", ""},
                    GrammarCase{"2 ^ 3 ^ 2", "operator^(2/1, operator^(3/1, 2/1))", ""},
                    GrammarCase{"8 - 4 - 2", "operator-(operator-(8/1, 4/1), 2/1)", ""},
                    GrammarCase{"-2 ^ 2", "operator-(operator^(2/1, 2/1))", ""},
                    GrammarCase{"a || b && c", "(a || (b && c))", ""},
                    GrammarCase{"a | b || c", "(operator|(a, b) || c)", ""},
                    GrammarCase{"a & b && c", "(operator&(a, b) && c)", ""},
                    GrammarCase{"a < b == c < d", "operator==(operator<(a, b), operator<(c, d))", ""},
                    GrammarCase{"a << 1 < b", "operator<(operator<<(a, 1/1), b)", ""},
                    GrammarCase{"a >= b != c <= d", "operator!=(operator>=(a, b), operator<=(c, d))", ""},
                    GrammarCase{"a ~ b | c & d", "operator|(operator~(a, b), operator&(c, d))", ""},
                    GrammarCase{"a % b / c", "operator/(operator%(a, b), c)", ""},
                    GrammarCase{"!~a", "operator!(operator~(a))", ""},
                    GrammarCase{"*&a", "operator*(operator&(a))", ""},
                    GrammarCase{"a ? b : c ? d : e", "(a ? b : (c ? d : e))", ""},
                    GrammarCase{"a || b ? c : d", "((a || b) ? c : d)", ""}, GrammarCase{"x.y.z", "x.y.z", ""},
                    GrammarCase{"a.b ^ c", "operator^(a.b, c)", ""}));

// Parentheses around a single expression vanish, while braces around one still make an array. A
// type name followed by an identifier is a definition, and followed by arguments a construction.
// Keywords match whole words, so trueValue is an ordinary identifier and not true with something
// left over. 0.75 is reduced to 3/4 when it is read.
INSTANTIATE_TEST_SUITE_P(
    ListsAndPrimaries, ExpressionGrammar,
    testing::Values(GrammarCase{"(1)", "1/1", ""}, GrammarCase{"()", "()", ""},
                    GrammarCase{"( 1 , 2 )", "(1/1, 2/1)", ""}, GrammarCase{"{}", "{}", ""},
                    GrammarCase{"{1}", "{1/1}", ""}, GrammarCase{"{1, {2, 3}}", "{1/1, {2/1, 3/1}}", ""},
                    GrammarCase{"f()", "f()", ""}, GrammarCase{"f(1, 2)[0]", "operator[](f(1/1, 2/1), 0/1)", ""},
                    GrammarCase{"f(1)(2)", "f(1/1)(2/1)", ""}, GrammarCase{"Integer(3)", "Integer(3/1)", ""},
                    GrammarCase{"Integer(3)[1]", "operator[](Integer(3/1), 1/1)", ""},
                    GrammarCase{"Integer x = 3", "Integer x = 3/1", ""}, GrammarCase{"Integer x", "Integer x", ""},
                    GrammarCase{"Integer*(Boolean)* p", "Integer*(Boolean)* p", ""},
                    GrammarCase{"Array<Integer><Integer> a", "Array<Integer, Integer> a", ""},
                    GrammarCase{"true", "true", ""}, GrammarCase{"false || trueValue", "(false || trueValue)", ""},
                    GrammarCase{"0.75", "3/4", ""}, GrammarCase{"\"say \\\"\\$\"", "\"say \\\"\\$\"", ""},
                    GrammarCase{"operator+(1, 2)", "operator+(1/1, 2/1)", ""}));

// Where a construct is absent it consumes nothing, and what follows stays.
INSTANTIATE_TEST_SUITE_P(
    AbsentConstructs, ExpressionGrammar,
    testing::Values(GrammarCase{"(1 2)", "<absent>", "(1 2)"}, GrammarCase{"(1,)", "<absent>", "(1,)"},
                    GrammarCase{"{1 2}", "<absent>", "{1 2}"}, GrammarCase{"Integer", "<absent>", "Integer"},
                    GrammarCase{"Integer()", "<absent>", "Integer()"}, GrammarCase{"include", "<absent>", "include"},
                    GrammarCase{"forever", "<absent>", "forever"}, GrammarCase{"a.b(1)", "a.b", "(1)"},
                    GrammarCase{"a.b[0]", "a.b", "[0]"}, GrammarCase{"a = 3", "a", "= 3"},
                    GrammarCase{"Integer x = ;", "Integer x", "= ;"}, GrammarCase{"1 5", "1/1", "5"},
                    GrammarCase{"\t1", "<absent>", "\t1"}, GrammarCase{"a.b;", "a.b", ";"}));

// Kept apart from GrammarCase because after a failure there is neither a node text nor a defined
// remainder to compare.
struct FailureCase
{
    const char* input;
    const char* message;
};

class ExpressionFailure : public testing::TestWithParam<FailureCase>
{};

TEST_P(ExpressionFailure, ReportsMessageAtLocation)
{
    EXPECT_EQ(parseExpressionOutcome(GetParam().input).error, GetParam().message);
}

// An operator that has been read commits the parser: "(1 + )" fails, whereas "(1 2)" is merely
// absent. The same holds for call arguments, where "f(1,)" fails at column 5 but the bare list
// "(1,)" does not. A missing operand, a missing bracket and a missing branch of a conditional each
// have their own wording, with or without the character found. In "3..5" the first dot starts a
// member access, so an identifier is expected at the second, in column 3.
INSTANTIATE_TEST_SUITE_P(
    Messages, ExpressionFailure,
    testing::Values(FailureCase{"1 +", "(unknown path)(1,4): Expected expression"},
                    FailureCase{"1 + ;", "(unknown path)(1,5): Expected expression"},
                    FailureCase{"a | | b", "(unknown path)(1,5): Expected expression"},
                    FailureCase{"a && ", "(unknown path)(1,6): Expected expression"},
                    FailureCase{"f(1,)", "(unknown path)(1,5): Expected expression"},
                    FailureCase{"a[]", "(unknown path)(1,3): Expected expression"},
                    FailureCase{"f(1", "(unknown path)(1,4): Expected ')', found end of file."},
                    FailureCase{"a[1;", "(unknown path)(1,4): Expected ']', found ';'."},
                    FailureCase{"Integer(3", "(unknown path)(1,10): Expected ')', found end of file."},
                    FailureCase{"a ? b;", "(unknown path)(1,6): Expected :, found ';'."},
                    FailureCase{"a ? ;", "(unknown path)(1,5): Expected expression, found ';'."},
                    FailureCase{"a ? b : )", "(unknown path)(1,9): Expected expression, found ')'."},
                    FailureCase{"a.", "(unknown path)(1,3): Identifier expected"},
                    FailureCase{"a. 5", "(unknown path)(1,4): Identifier expected"},
                    FailureCase{"2 ^ -1", "(unknown path)(1,5): Expected expression"},
                    FailureCase{"3..5", "(unknown path)(1,3): Identifier expected"},
                    FailureCase{"(1 + )", "(unknown path)(1,6): Expected expression"}));

// A prefix operator without an operand leaves the level absent but consumed;
// the enclosing construct reports the failure.
TEST(ExpressionGrammar, PrefixOperatorWithoutOperandIsConsumed)
{
    ParseOutcome outcome = parseExpressionOutcome("- ;");
    EXPECT_EQ(outcome.text, "<absent>");
    // The minus and the blank after it are gone, unlike in the absent constructs above, which give
    // back everything they looked at.
    EXPECT_EQ(outcome.rest, ";");
    // The position follows from that consumption: the minus stands in column 5, yet the failure is
    // reported at the ";" in column 7.
    EXPECT_EQ(parseExpressionOutcome("1 + - ;").error, "(unknown path)(1,7): Expected expression");
}

// Node texts cannot tell all classes apart: a constructor call prints in the same form as a
// function call. This test asks for the class itself, and as<> gives a null pointer when the node
// is of another one.
TEST(ExpressionGrammar, BuildsTheNodeClasses)
{
    CharacterSource s = sourceFor("(1, 2)");
    EXPECT_NE(parseExpression(s).as<Expression::TupleBody>(), nullptr);
    s = sourceFor("()");
    EXPECT_NE(parseExpression(s).as<Expression::UnitBody>(), nullptr);
    s = sourceFor("{1}");
    EXPECT_NE(parseExpression(s).as<Expression::ArrayLiteralBody>(), nullptr);
    s = sourceFor("Integer(3)");
    EXPECT_NE(parseExpression(s).as<FunctionCallExpression::ConstructorCallBody>(), nullptr);
    s = sourceFor("Integer x = 3");
    EXPECT_NE(parseExpression(s).as<VariableDefinition::Body>(), nullptr);
    s = sourceFor("a && b");
    EXPECT_NE(parseExpression(s).as<LogicalAndExpression::Body>(), nullptr);
    s = sourceFor("a ? b : c");
    EXPECT_NE(parseExpression(s).as<ConditionalExpression::Body>(), nullptr);
}

// Returns the span of the parsed node, not of the input, so blanks that were read after the
// expression must not show up in it.
std::string spanText(const std::string& input)
{
    CharacterSource s = sourceFor(input);
    return toStd(parseExpression(s).span().toString());
}

// Spans join their parts: a call runs from the callee to ")", an operator
// call from its first operand to its last, a list from bracket to bracket.
TEST(ExpressionGrammar, SpansCoverTheirParts)
{
    // "ab + cd" takes columns 1 to 7, so the span ends at 8. The two blanks after it are outside,
    // although the parser skips them.
    EXPECT_EQ(spanText("ab + cd  "), "(unknown path)(1,1)-(1,8)");
    EXPECT_EQ(spanText("f(1,\n  2) "), "(unknown path)(1,1)-(2,5)");
    EXPECT_EQ(spanText("x[12]"), "(unknown path)(1,1)-(1,6)");
    EXPECT_EQ(spanText("( 1, 2 )"), "(unknown path)(1,1)-(1,9)");
    EXPECT_EQ(spanText("-x"), "(unknown path)(1,1)-(1,3)");
    EXPECT_EQ(spanText("a.bc"), "(unknown path)(1,1)-(1,5)");
    EXPECT_EQ(spanText("a ? b : cd"), "(unknown path)(1,1)-(1,11)");
}

// form is the text of another expression, the one that would compute the string, and not the
// string itself.
struct StringFormCase
{
    const char* input;
    const char* form;
};

class StringForm : public testing::TestWithParam<StringFormCase>
{};

TEST_P(StringForm, IsTheTextOfTheValue)
{
    CharacterSource s = sourceFor(GetParam().input);
    // stringForm() gives back an expression without evaluating it, and toString() then prints that
    // tree. Nothing has to be declared for a or b.
    EXPECT_EQ(toStd(parseExpression(s).stringForm().toString()), GetParam().form);
}

// What is known while parsing becomes a string literal at once, such as true and the empty lists.
// Numbers and names keep a toString() call. Lists are joined from left to right with operator+,
// brackets and commas included. The logical forms turn into conditionals so that they still
// short-circuit: in "a && b" the operand b is converted only when a is true.
INSTANTIATE_TEST_SUITE_P(Forms, StringForm,
                         testing::Values(StringFormCase{"x", "x.toString()"}, StringFormCase{"1.5", "3/2.toString()"},
                                         StringFormCase{"\"s\"", "\"s\""}, StringFormCase{"true", "\"true\""},
                                         StringFormCase{"()", "\"()\""},
                                         StringFormCase{
                                             "(a, 1)",
                                             "operator+(operator+(operator+(operator+(\"(\", a.toString()), \", \"), "
                                             "1/1.toString()), \")\")"},
                                         StringFormCase{"{}", "\"{}\""},
                                         StringFormCase{"{a}", "operator+(operator+(\"{\", a.toString()), \"}\")"},
                                         StringFormCase{"a && b", "(a ? b.toString() : \"false\")"},
                                         StringFormCase{"a || \"b\"", "(a ? \"true\" : \"b\")"}));

TEST(ExpressionTree, HasEffectsOnlyWithCallsOrDefinitions)
{
    // The source is a local of the lambda, so each text is parsed from its beginning,
    // independently of the others.
    auto effects = [](const char* text) {
        CharacterSource s = sourceFor(text);
        return parseExpression(s).hasEffects();
    };
    EXPECT_FALSE(effects("a.b"));
    // Logical operators, tuples and array literals have no effects of their own and take the
    // answer from their parts.
    EXPECT_FALSE(effects("(a && b, {c})"));
    // Arithmetic counts as an effect because an operator is a function call in the tree, like f()
    // in the next case.
    EXPECT_TRUE(effects("1 + 2"));
    EXPECT_TRUE(effects("{a, f()}"));
    EXPECT_TRUE(effects("Integer x"));
    // Reading a member has no effect itself, but it passes on that of the object, here the call.
    EXPECT_TRUE(effects("f().x"));
}

} // namespace
