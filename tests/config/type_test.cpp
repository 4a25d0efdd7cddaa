/*
 * Checks the type objects directly, without parsing any configuration text: their printed forms
 * and kinds, instantiation of templates, equality and hashing, conversions, structured members and
 * raw storage. Templates are applied one argument at a time, and each step yields either another
 * constructor or a finished type, so the tests build composite types through chains of instantiate
 * calls. Comparing body() asks whether two handles share one object, while == asks whether two
 * types mean the same. Failures are compared by their complete message.
 */
#include "config/identifier.h"
#include "config/kind.h"
#include "config/tyco_function.h"
#include "config/tyco_template.h"
#include "config/tyco_tuple.h"
#include "config/type_array.h"
#include "config/type_concrete.h"
#include "config/type_lvalue.h"
#include "config/type_nullary.h"
#include "config/type_pointer.h"
#include "config/type_structured.h"
#include "config/value.h"
#include "semantics_helpers.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Applies the template in two steps. The first result is still a constructor awaiting its indexer,
// so it has to be viewed as a Template again before the second argument can be given.
Tyco arrayOf(const Tyco& element, const Tyco& indexer)
{
    return Template::of(ArrayTemplate().instantiate(element)).instantiate(indexer);
}

// The list is handed over as a pointer and a count, so an empty list gives a count of 0 and a
// quantity without dimensions. The position of an exponent matters: {1} and {0, 1} are different
// types.
ConcreteType quantityType(std::initializer_list<int> exponents)
{
    return ConcreteType(exponents.begin(), static_cast<int>(exponents.size()));
}

// A partly applied template prints in angle brackets, as Array<Integer>, and switches to the
// String[Integer] form once the indexer is known. An unnamed structured type prints as empty text,
// and a quantity type prints as Concrete whatever its exponents are.
TEST(Types, Texts)
{
    // A tuple grows from the empty one by an element for each instantiate call, so the order of
    // the calls is the order of the elements.
    const TupleTyco pair = TupleTyco::unit().instantiate(IntegerType()).instantiate(BooleanType());
    const struct
    {
        Tyco tyco;
        const char* text;
    } cases[] = {
        {IntegerType(), "Integer"},
        {BooleanType(), "Boolean"},
        {RationalType(), "Rational"},
        {DoubleType(), "Double"},
        {StringType(), "String"},
        {VoidType(), "Void"},
        {FuncoType(), "@FunctionConstructor"},
        {arrayOf(StringType(), IntegerType()), "String[Integer]"},
        {ArrayTemplate().instantiate(IntegerType()), "Array<Integer>"},
        {ArrayTemplate(), "Array"},
        {FunctionTemplate(), "Function"},
        {PointerType::make(PointerType::make(IntegerType())), "Integer**"},
        {LValueType::make(IntegerType()), "LValue<Integer>"},
        {TupleTyco::unit(), "()"},
        {pair, "(Integer, Boolean)"},
        {signature(IntegerType()), "Integer()"},
        {signature(RationalType(), IntegerType(), IntegerType()), "Rational(Integer, Integer)"},
        {quantityType({1, -2}), "Concrete"},
        {ConcreteTyco(), "Concrete"},
        {StructuredType::empty(), ""},
        {StructuredType("Point", List<StructuredType::Member>()), "Point"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(str(c.tyco.toString()), c.text);
}

// A kind lists the arguments still to come. Array starts at <, , > and drops to <, > after one of
// them, while a finished type has an empty kind. A tuple always accepts another element, so even
// the empty one is <...>, and Function shows <, ...> because its return type comes before any
// number of parameters.
TEST(Types, KindTexts)
{
    EXPECT_EQ(str(TypeKind().toString()), "");
    EXPECT_EQ(str(VariadicTemplateKind().toString()), "<...>");
    EXPECT_EQ(str(ArrayTemplate().kind().toString()), "<, , >");
    EXPECT_EQ(str(ArrayTemplate().instantiate(IntegerType()).kind().toString()), "<, >");
    EXPECT_EQ(str(FunctionTemplate().kind().toString()), "<, ...>");
    EXPECT_EQ(str(TupleTyco::unit().kind().toString()), "<...>");
    EXPECT_TRUE(IntegerType().kind() == TypeKind());
    EXPECT_TRUE(TemplateKind(TypeKind(), TypeKind()) == TemplateKind(TypeKind(), TypeKind()));
    EXPECT_EQ(TemplateKind(TypeKind(), TypeKind()).hash(), TemplateKind(TypeKind(), TypeKind()).hash());
    EXPECT_FALSE(TemplateKind(TypeKind(), TypeKind()) == TemplateKind(TypeKind(), VariadicTemplateKind()));
}

// Repeating an instantiation with the same argument has to return the very same body, at the
// partial stage as well as at the finished one. Plain equality would not show this, since
// separately built types can be equal too.
TEST(Types, InstantiationIsMemoised)
{
    const Tyco partial = ArrayTemplate().instantiate(IntegerType());
    EXPECT_EQ(partial.body(), ArrayTemplate().instantiate(IntegerType()).body());
    // The partial type is kept in a variable, so both calls below go through the same body and
    // must find the same stored result.
    const Tyco array = Template::of(partial).instantiate(IntegerType());
    EXPECT_EQ(array.body(), Template::of(partial).instantiate(IntegerType()).body());
    EXPECT_EQ(str(array.toString()), "Integer[Integer]");

    const Tyco single = TupleTyco::unit().instantiate(IntegerType());
    EXPECT_EQ(single.body(), TupleTyco::unit().instantiate(IntegerType()).body());
    const Tyco f = signature(RationalType(), IntegerType());
    EXPECT_EQ(f.body(), signature(RationalType(), IntegerType()).body());
}

TEST(Types, StructuralEqualityAndHash)
{
    // Return type, parameter types and parameter count all take part in equality, as the three
    // unequal signatures below show by changing one of them at a time.
    const FunctionType a = signature(RationalType(), IntegerType(), IntegerType());
    const FunctionType b = signature(RationalType(), IntegerType(), IntegerType());
    EXPECT_TRUE(a == b);
    EXPECT_EQ(a.hash(), b.hash());
    EXPECT_FALSE(signature(RationalType()) == signature(IntegerType()));
    EXPECT_FALSE(a == signature(RationalType(), IntegerType(), BooleanType()));
    EXPECT_FALSE(a == signature(RationalType(), IntegerType()));

    // Built by its constructor rather than through the template, so equality with the instantiated
    // array must come from comparing element and indexer. The hashes have to agree as well, or
    // equal types would miss each other in a hash table.
    const ArrayType direct{IntegerType(), IntegerType()};
    EXPECT_TRUE(direct == arrayOf(IntegerType(), IntegerType()));
    EXPECT_EQ(direct.hash(), arrayOf(IntegerType(), IntegerType()).hash());
    EXPECT_FALSE(direct == arrayOf(IntegerType(), BooleanType()));

    EXPECT_TRUE(PointerType::make(IntegerType()) == PointerType::make(IntegerType()));
    EXPECT_EQ(PointerType::make(IntegerType()).hash(), PointerType::make(IntegerType()).hash());

    // Trailing zero exponents are not significant.
    EXPECT_TRUE(quantityType({1}) == quantityType({1, 0}));
    // Hashing has to ignore trailing zeros just as equality does, so {1} and {1, 0, 0} must give
    // the same value.
    EXPECT_EQ(quantityType({1}).hash(), quantityType({1, 0, 0}).hash());
    EXPECT_FALSE(quantityType({1}) == quantityType({0, 1}));
    EXPECT_TRUE(quantityType({}) == ConcreteType::dimensionless());

    // An lvalue type equals only itself; there is no lvalue of an lvalue.
    const LValueType lvalue = LValueType::make(IntegerType());
    // Asking for the lvalue of an lvalue returns the existing body instead of wrapping it a second
    // time.
    EXPECT_EQ(LValueType::make(lvalue).body(), lvalue.body());
    EXPECT_FALSE(lvalue == LValueType::make(IntegerType()));
}

TEST(Types, InstantiationFailures)
{
    const struct
    {
        // Each instantiation is wrapped in a function so that it runs inside messageOf. Written
        // directly in the table it would throw while the table was being built.
        std::function<void()> instantiate;
        const char* message;
    } cases[] = {
        {[] { TupleTyco::unit().instantiate(TupleTyco::unit()); },
         "Cannot use () (kind <...>) to instantiate Tuple because it requires a type"},
        {[] { signature(IntegerType()).instantiate(TupleTyco::unit()); },
         "Cannot use () (kind <...>) to instantiate Function because it requires a type"},
        {[] { ArrayTemplate().instantiate(ArrayTemplate()); },
         "Cannot use Array (kind <, , >) to instantiate Array because it requires a type constructor of kind <, , >"},
        {[] { Template::of(ArrayTemplate().instantiate(IntegerType())).instantiate(FunctionTemplate()); },
         "Cannot use Function (kind <, ...>) to instantiate Array<Integer> because it requires a type constructor "
         "of kind <, >"},
        {[] { TupleTyco::unit().instantiate(ArrayTemplate().instantiate(IntegerType())); },
         "Cannot use Array<Integer> (kind <, >) to instantiate Tuple because it requires a type"},
        // A variadic constructor passes the kind check but is no element type.
        {[] { arrayOf(TupleTyco::unit(), IntegerType()); },
         "Cannot use () (kind <...>) to instantiate Array because it requires a type"},
        {[] { arrayOf(IntegerType(), signature(IntegerType())); },
         "Cannot use Integer() (kind <...>) to instantiate Array because it requires a type"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(messageOf(c.instantiate), c.message);
}

// Simplifying moves a value to the plainest type that still holds it: 6/1 becomes the Integer 6,
// while 3/2 has to stay Rational. A quantity without dimensions drops its unit and becomes
// Rational, but one with an exponent of 1 stays a quantity, because dropping the unit would lose
// information.
TEST(Types, SimplifyCanonicalForms)
{
    const Value six = Value(Rational(6, 1)).simplify();
    EXPECT_TRUE(six.type() == IntegerType());
    EXPECT_EQ(six.integer(), 6);
    const Value half = Value(Rational(3, 2)).simplify();
    EXPECT_TRUE(half.type() == RationalType());
    EXPECT_TRUE(half.rational() == Rational(3, 2));

    const Value dimensionless = Value(Concrete(ConcreteType::dimensionless(), Rational(5, 2))).simplify();
    EXPECT_TRUE(dimensionless.type() == RationalType());
    const Value metres = Value(Concrete(quantityType({1}), Rational(5, 2))).simplify();
    EXPECT_TRUE(ConcreteType::of(metres.type()).valid());
}

TEST(Types, QuantityConversions)
{
    String reason;
    // The reason is an output argument, filled in when the conversion is refused. The calls
    // without it ask only for the yes or no.
    EXPECT_FALSE(DoubleType().convertibleFrom(quantityType({1}), reason));
    EXPECT_EQ(str(reason), "Type is denominate");
    // Exponents that are all zero count as no dimension, so this quantity converts like a plain
    // number.
    EXPECT_TRUE(DoubleType().convertibleFrom(quantityType({0, 0})));
    EXPECT_TRUE(RationalType().convertibleFrom(ConcreteType::dimensionless()));
    EXPECT_FALSE(IntegerType().convertibleFrom(ConcreteType::dimensionless()));
    // Cleared so that the text compared next can only come from the following call and not from
    // the refusal above.
    reason = String();
    EXPECT_FALSE(quantityType({0, 1}).convertibleFrom(quantityType({1}), reason));
    EXPECT_EQ(str(reason), "Types are not commensurate");

    // A quarter has an exact binary form, so the Double can be compared for equality without a
    // tolerance.
    const Value converted = Value(Concrete(ConcreteType::dimensionless(), Rational(1, 4))).convertedTo(DoubleType());
    EXPECT_EQ(converted.toDouble(), 0.25);
    // Converting a value with a unit throws, and its message differs from the reason that
    // convertibleFrom reports for the same pair of types.
    EXPECT_EQ(messageOf([] { DoubleType().convert(Value(Concrete(quantityType({1}), Rational(1)))); }),
              "Unit mismatch");
}

TEST(Types, StructuredMembers)
{
    List<StructuredType::Member> members;
    // The list holds two members named x and one without a name, to exercise replacement and
    // positional keys together.
    members.add(StructuredType::Member("x", IntegerType(), Value(1)));
    members.add(StructuredType::Member("", StringType()));
    members.add(StructuredType::Member("x", BooleanType(), Value(true)));
    const StructuredType type("Thing", members);
    EXPECT_EQ(type.memberCount(), 3);
    // A later member of the same name replaces an earlier one in the index.
    EXPECT_TRUE(type.memberType(Identifier("x")) == BooleanType());
    EXPECT_FALSE(type.memberType(Identifier("y")).valid());
    // A member without a name is keyed by its zero-based position, here 1.
    EXPECT_EQ(str(type.memberKey(1).toString()), "1");

    const Value fallback = type.defaultValue();
    // The default value keeps the structured type itself, although it has fewer entries than the
    // type has members: three members share two keys.
    EXPECT_TRUE(fallback.type() == type);
    // Keys "x" and "1"; the later x holds the default.
    EXPECT_EQ(fallback.members().count(), 2);
    EXPECT_TRUE(fallback.members().find(Identifier("x"))->value == Value(true));

    // Equality needs the same name as well as the same members, so the type called Other differs
    // even though its list is identical.
    EXPECT_TRUE(type == StructuredType("Thing", members));
    EXPECT_EQ(type.hash(), StructuredType("Thing", members).hash());
    EXPECT_FALSE(type == StructuredType("Other", members));
    EXPECT_EQ(StructuredType::empty().memberCount(), 0);
}

TEST(Types, RawStorageOfScalars)
{
    // Eight bytes are enough for the largest value stored here, a Rational. The buffer is reused,
    // so each store must come before the reads that interpret it as that type.
    unsigned char raw[8] = {};
    IntegerType().storeRaw(Value(-42), raw);
    EXPECT_EQ(str(IntegerType().valueToText(raw, 80, 0, 0, 0)), "-42");
    EXPECT_EQ(IntegerType().valueFromRaw(raw).integer(), -42);
    // The sign is kept with the fraction through storage, so -3/4 reads back as written.
    RationalType().storeRaw(Value(Rational(-3, 4)), raw);
    EXPECT_EQ(str(RationalType().valueToText(raw, 80, 0, 0, 0)), "-3/4");
    BooleanType().storeRaw(Value(true), raw);
    EXPECT_EQ(str(BooleanType().valueToText(raw, 80, 0, 0, 0)), "true");
    // For a String the storage is a String object, so its address is passed instead of the byte
    // buffer. The printed form adds outer quotes and puts a backslash before each inner quote and
    // backslash.
    String text = "say \"hi\" \\ bye";
    EXPECT_EQ(str(StringType().valueToText(&text, 80, 0, 0, 0)), "\"say \\\"hi\\\" \\\\ bye\"");
    EXPECT_EQ(IntegerType().rawSize(), 4);
    EXPECT_EQ(BooleanType().rawSize(), 1);
    EXPECT_EQ(RationalType().rawSize(), 8);
    // A quantity takes no more room than a bare Rational, because its exponents belong to the type
    // and are not stored with each value.
    EXPECT_EQ(quantityType({1}).rawSize(), 8);
}

} // namespace
