/*
 * Checks which function a call picks among several candidates, how its arguments are converted,
 * and what it reports when no choice is possible. Built-in functions are recognised by the
 * identity of their bodies; home-made candidates return a text with their label and the argument
 * types they received, so one string shows both choice and conversion. The last test registers the
 * built-ins into empty tables and compares each name's candidates in order, which matters because
 * equally specific candidates are decided by position.
 */
#include "builtin_helpers.h"
#include "config/builtin_functions.h"
#include "config/tyco_template.h"
#include "config/type_concrete.h"
#include "config/type_nullary.h"
#include "semantics_helpers.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A test function: a name, a signature, and a result naming itself.
class Probe : public Function::Body
{
public:
    // Inside the initialiser list the name signature means the parameter, which hides the member
    // function of the same name.
    Probe(const char* label, FunctionType signature) : _label(label), _signature(signature) {}
    FunctionType signature() const override { return _signature; }
    Identifier name() const override { return Identifier("f"); }
    // The span is left unnamed because a probe cannot fail. The types are those of the values as
    // they arrive, so a call with (1, 2) to a probe taking Rational and Double gives "p Rational
    // Double".
    Value evaluate(const List<Value>& arguments, const Span&) const override
    {
        String text = _label;
        for (const Value& a : arguments)
            text += String(" ") + a.type().toString();
        // A String, although the probes declare Integer as their result. The tests can read this
        // text because callFunction passes the result on without converting it to the declared
        // type.
        return Value(text);
    }

private:
    String _label;
    FunctionType _signature;
};

// Every call makes a new body, so two probes with equal signatures still differ when their bodies
// are compared. The Funco takes the pointer, and nothing here deletes it.
Funco probe(const char* label, const Tyco& first, const Tyco& second)
{
    return Funco(new Probe(label, signature(IntegerType(), first, second)));
}

// Takes standard vectors so that tests can write candidates in braces. Their order is kept, as the
// tie rule depends on it, and the empty span leaves failure messages without a location.
Funco resolveAmong(std::vector<Funco> candidates, const std::vector<Value>& arguments)
{
    List<Funco> list;
    for (const Funco& c : candidates)
        list.add(c);
    List<List<Funco>> lists;
    // resolveOverload accepts several lists of candidates, and here a single one holds them all.
    lists.add(list);
    return resolveOverload(Identifier("f"), lists, typesOf(listOf(arguments)), Span());
}

// No candidate takes Double with Integer, so 1.5 + 1 must convert the 1. Both Rational and Double
// would accept it, and Rational wins as the narrower. For the same reason a quantity times 2 picks
// the Rational overload over the one for two quantities.
TEST(Overloads, NarrowestParametersWin)
{
    const int metre[] = {1};
    // A value of a Concrete type, used to reach the overloads that have no fixed signature and
    // print as @FunctionConstructor.
    const Value quantity(Concrete(ConcreteType(metre, 1), Rational(2)));
    const struct
    {
        const char* symbol;
        std::vector<Value> arguments;
        Funco expected;
    } cases[] = {
        {"+", {Value(1), Value(2)}, AddIntegerInteger()},
        {"+", {Value("a"), Value("b")}, AddStringString()},
        {"+", {Value(1), Value(Rational(1, 2))}, AddIntegerRational()},
        {"+", {Value(Rational(1, 2)), Value(1)}, AddRationalInteger()},
        {"+", {Value(1.5), Value(1)}, AddDoubleRational()},
        {"+", {Value(1), Value(1.5)}, AddRationalDouble()},
        {"+", {Value(1.5), Value(1.5)}, AddDoubleDouble()},
        {"/", {Value(7), Value(2)}, DivideIntegerInteger()},
        {"-", {Value(1)}, NegativeInteger()},
        {"-", {Value(Rational(1, 2))}, NegativeRational()},
        {"-", {Value(1.5)}, NegativeDouble()},
        {"*", {Value(2), Value("ab")}, MultiplyIntegerString()},
        {"*", {quantity, Value(2)}, MultiplyConcreteRational()},
        {"*", {Value(2), quantity}, MultiplyRationalConcrete()},
        {"*", {quantity, quantity}, MultiplyConcreteConcrete()},
        {"<<", {quantity, Value(1)}, ShiftLeftConcreteInteger()},
        {"<<", {Value(1.5), Value(1)}, ShiftLeftDoubleInteger()},
    };
    for (const auto& c : cases) {
        const Funco chosen = chosenFor(Identifier::forOperator(String(c.symbol)), c.arguments);
        // Bodies are compared by address, which works because the built-in accessors hand out the
        // same body each time. The signature in the message helps less for quantities, since those
        // overloads all print the same text.
        EXPECT_EQ(chosen.body(), c.expected.body()) << c.symbol << " chose " << str(chosen.signatureText());
    }
    // floor is a plain name, so it does not go through forOperator like the symbols in the table.
    EXPECT_EQ(chosenFor(Identifier("floor"), {Value(Rational(7, 2))}).body(), FloorRational().body());
}

TEST(Overloads, FailuresNameTheCallAndTheArgumentTypes)
{
    const Span span(FileSystemObject(), 4, 3, 4, 12);
    const struct
    {
        const char* symbol;
        std::vector<Value> arguments;
        const char* message;
    } cases[] = {
        {"+",
         {Value(true), Value(false)},
         "(unknown path)(4,3)-(4,12): No matches for function operator+ with argument types Boolean, Boolean."},
        {"-",
         {Value("a")},
         "(unknown path)(4,3)-(4,12): No matches for function operator- with argument types String."},
        {"==",
         {Value(1), Value(1)},
         "(unknown path)(4,3)-(4,12): No matches for function operator== with argument types Integer, Integer."},
        {"+",
         {Value(1), Value("a")},
         "(unknown path)(4,3)-(4,12): No matches for function operator+ with argument types Integer, String."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf([&] { chosenFor(Identifier::forOperator(String(c.symbol)), c.arguments, span); }),
                  c.message);
    // With the default empty span the message starts directly with its text, without even the
    // "(unknown path)" part.
    EXPECT_EQ(messageOf([] { chosenFor(Identifier("floor"), {Value("x")}); }),
              "No matches for function floor with argument types String.");
}

TEST(Overloads, IncomparableCandidatesAreAmbiguous)
{
    const Funco integerFirst = probe("a", IntegerType(), RationalType());
    const Funco rationalFirst = probe("b", RationalType(), IntegerType());
    // The result combines two flags: 1 when the first is narrower in some parameter, 2 when the
    // other one is. Here each wins one position, so both are set and neither can be preferred.
    EXPECT_EQ(integerFirst.compareSpecificity(rationalFirst), 3);
    // Two Integers fit both candidates with one conversion each. The message lists the later
    // candidate first, so swapping the arguments of resolveAmong would change the expected text.
    EXPECT_EQ(messageOf([&] {
                  resolveAmong({integerFirst, rationalFirst}, {Value(1), Value(2)});
              }),
              "Ambiguous function call of f with argument types Integer, Integer. Could be "
              "Integer(Rational, Integer) or Integer(Integer, Rational).");
    // A strictly narrower candidate removes both.
    const Funco narrowest = probe("c", IntegerType(), IntegerType());
    // The narrowest candidate stands last in the list and still wins, so order plays no part while
    // one candidate beats the others.
    EXPECT_EQ(resolveAmong({integerFirst, rationalFirst, narrowest}, {Value(1), Value(2)}).body(), narrowest.body());
}

TEST(Overloads, EquallySpecificCandidatesTakeTheEarliest)
{
    const Funco first = probe("first", IntegerType(), IntegerType());
    const Funco second = probe("second", IntegerType(), IntegerType());
    // 0 means that neither is narrower anywhere. Unlike 3, this is not an ambiguity, and the
    // position in the list decides.
    EXPECT_EQ(first.compareSpecificity(second), 0);
    EXPECT_EQ(resolveAmong({first, second}, {Value(1), Value(2)}).body(), first.body());
}

TEST(Overloads, SpecificityAgainstQuantityParameters)
{
    // A Rational parameter counts as narrower than a quantity one. The next line asks the same
    // question from the other side and gets 2 in place of 1.
    EXPECT_EQ(MultiplyConcreteRational().compareSpecificity(MultiplyConcreteConcrete()), 1);
    EXPECT_EQ(MultiplyConcreteConcrete().compareSpecificity(MultiplyConcreteRational()), 2);
    EXPECT_EQ(AddIntegerRational().compareSpecificity(AddRationalRational()), 1);
    EXPECT_EQ(AddRationalRational().compareSpecificity(AddDoubleDouble()), 1);
    EXPECT_EQ(str(AddIntegerRational().signatureText()), "Rational(Integer, Rational)");
    // The parameters of such a function are not a fixed list of types, so there is no signature to
    // print and this fixed text takes its place.
    EXPECT_EQ(str(AddConcreteConcrete().signatureText()), "@FunctionConstructor");
}

TEST(Overloads, CallingProtocolConvertsArgumentsOfFunctions)
{
    const Funco f = probe("p", RationalType(), DoubleType());
    EXPECT_EQ(str(callFunction(f, listOf({Value(1), Value(2)}), Span()).string()), "p Rational Double");

    // Another Funco receives its arguments as they are.
    const Value sum = callFunction(AddConcreteConcrete(), listOf({Value(Concrete()), Value(Concrete())}), Span());
    // The result still has a Concrete type, so the quantities were not converted to something else
    // on the way in.
    EXPECT_TRUE(ConcreteType::of(sum.type()).valid());
}

// A Function listing a parameter that is not a type.
class NotATypeParameter : public Probe
{
public:
    // The :: is required: inside the class the plain name finds the member function signature(),
    // which hides the helper used here.
    NotATypeParameter() : Probe("x", ::signature(IntegerType(), IntegerType())) {}
    // Overrides only the list that callFunction converts against. The signature still claims an
    // ordinary Integer parameter, so the failure comes from this list.
    List<Tyco> parameterTypes() const override
    {
        List<Tyco> types;
        // The array template needs type arguments before it is a type, so no value can be
        // converted to it.
        types.add(ArrayTemplate());
        return types;
    }
};

TEST(Overloads, ParameterThatIsNotATypeFailsAtTheArgument)
{
    const Funco f(new NotATypeParameter());
    const Span span(FileSystemObject(), 1, 5, 1, 6);
    // The call gets an empty span and the argument a real one, so the location in the message can
    // only have come from the argument.
    EXPECT_EQ(messageOf([&] { callFunction(f, listOf({Value(1, span)}), Span()); }),
              "(unknown path)(1,5)-(1,6): Function parameter's type constructor is not a type.");
}

TEST(Overloads, FunctionValuesResolveWhenCalled)
{
    List<Funco> candidates;
    candidates.add(probe("int", IntegerType(), IntegerType()));
    candidates.add(probe("double", DoubleType(), DoubleType()));
    const OverloadSet set(candidates, Identifier("f"));
    // Both candidates accept two Integers, and the Integer one wins as the narrower. In the next
    // line the 1.5, a Double when it comes from C++, rules that one out, and the 2 is converted to
    // Double.
    EXPECT_EQ(str(callOverloadSet(set, listOf({Value(1), Value(2)}), Span()).string()), "int Integer Integer");
    EXPECT_EQ(str(callOverloadSet(set, listOf({Value(1.5), Value(2)}), Span()).string()), "double Double Double");
    EXPECT_EQ(messageOf([&] { callOverloadSet(set, listOf({Value("a")}), Span()); }),
              "No matches for function f with argument types String.");
    // A function used as a value carries its whole set of candidates. Nothing is chosen yet,
    // because the argument types are not known until the call.
    const Value functionValue(FuncoType(), set);
    EXPECT_EQ(OverloadSet::of(functionValue.payload()).candidates().count(), 2);
}

TEST(Environment, TypesAndFunctionTables)
{
    TypeTable types;
    FunctionTable functions;
    registerBuiltInEnvironment(types, functions);
    // ASSERT, because the next lines dereference the result of find(), which needs the entries to
    // be there.
    ASSERT_EQ(types.count(), 2);
    EXPECT_TRUE(types.find(TycoIdentifier("Integer"))->value == IntegerType());
    EXPECT_TRUE(types.find(TycoIdentifier("Boolean"))->value == BooleanType());
    EXPECT_EQ(functions.count(), 14);

    // Collected as text, so one comparison covers all names. The map sorts the names, which makes
    // their order in the table irrelevant, while each vector keeps the order of the candidates.
    std::map<std::string, std::vector<std::string>> lists;
    for (const auto& entry : functions) {
        for (const Funco& f : entry.value)
            lists[str(entry.key.toString())].push_back(str(f.signatureText()));
    }
    const std::map<std::string, std::vector<std::string>> expected = {
        {"operator+",
         {"Integer(Integer, Integer)", "String(String, String)", "Rational(Rational, Rational)",
          "Rational(Rational, Integer)", "Rational(Integer, Rational)", "@FunctionConstructor",
          "Double(Double, Double)", "Double(Double, Rational)", "Double(Rational, Double)"}},
        {"operator-",
         {"Integer(Integer, Integer)", "Rational(Rational, Rational)", "Rational(Rational, Integer)",
          "Rational(Integer, Rational)", "@FunctionConstructor", "Rational(Rational)", "Integer(Integer)",
          "Double(Double, Double)", "Double(Double, Rational)", "Double(Rational, Double)", "Double(Double)"}},
        {"operator*",
         {"Integer(Integer, Integer)", "String(Integer, String)", "String(String, Integer)",
          "Rational(Rational, Rational)", "Rational(Rational, Integer)", "Rational(Integer, Rational)",
          "@FunctionConstructor", "@FunctionConstructor", "@FunctionConstructor", "Double(Double, Double)",
          "Double(Double, Rational)", "Double(Rational, Double)"}},
        {"operator/",
         {"Rational(Rational, Rational)", "Rational(Rational, Integer)", "Rational(Integer, Rational)",
          "Rational(Integer, Integer)", "@FunctionConstructor", "@FunctionConstructor", "@FunctionConstructor",
          "Double(Double, Double)", "Double(Double, Rational)", "Double(Rational, Double)"}},
        {"operator<<",
         {"Rational(Integer, Integer)", "Rational(Rational, Integer)", "@FunctionConstructor",
          "Double(Double, Integer)"}},
        {"operator>>",
         {"Rational(Integer, Integer)", "Rational(Rational, Integer)", "@FunctionConstructor",
          "Double(Double, Integer)"}},
        {"operator^",
         {"Rational(Integer, Integer)", "Rational(Rational, Integer)", "Double(Double, Double)",
          "Double(Double, Rational)", "Double(Rational, Double)"}},
        {"operator<", {"Boolean(Integer, Integer)"}},
        {"operator>", {"Boolean(Integer, Integer)"}},
        {"operator<=", {"Boolean(Integer, Integer)"}},
        {"operator>=", {"Boolean(Integer, Integer)"}},
        {"operator!", {"Boolean(Boolean)"}},
        {"operator[]", {"@FunctionConstructor"}},
        {"floor", {"Integer(Rational)"}},
    };
    EXPECT_EQ(lists, expected);

    // The plain Funcos in their places, by identity.
    const auto& plus = functions.find(Identifier::forOperator(String("+")))->value;
    // The list is walked step by step from its beginning. Five steps lead to the sixth candidate
    // of operator+, the one listed as @FunctionConstructor.
    auto it = plus.begin();
    for (int i = 0; i < 5; ++i)
        ++it;
    // The text comparison above cannot tell one @FunctionConstructor from another, so this place
    // is checked by identity.
    EXPECT_EQ(it->body(), AddConcreteConcrete().body());
    // The sum of the lists above: 9 for +, 11 for -, 12 for *, 10 for /, 4 for each shift, 5 for
    // ^, and one each for the remaining seven names. Adding a built-in changes this number as well
    // as its list.
    EXPECT_EQ(builtInFunctions().count(), 62);
}

} // namespace
