/*
 * Checks how configuration values convert between types, compare, keep their source spans and pass
 * to and from raw storage. Small builders assemble types and values; the tests then convert them
 * with convertedTo(), which raises on failure, or with tryConvert() through refusal(), which hands
 * the failure back as text. Messages are compared whole, so rewording one in the converters means
 * changing the expectation here too. The tests share no state, and their order does not matter.
 */
#include "config/identifier.h"
#include "config/lvalue.h"
#include "config/structure.h"
#include "config/tyco_template.h"
#include "config/tyco_tuple.h"
#include "config/type_array.h"
#include "config/type_concrete.h"
#include "config/type_lvalue.h"
#include "config/type_nullary.h"
#include "config/type_structured.h"
#include "config/value.h"
#include "semantics_helpers.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace {

using Member = StructuredType::Member;

// Copies the vector into the List the type is built from, keeping the order given. That order
// counts: positional members of a source are matched to target members from left to right.
StructuredType structured(const char* name, std::vector<Member> members)
{
    List<Member> list;
    for (const Member& m : members)
        list.add(m);
    return StructuredType(String(name), list);
}

// A structured value with members named as given ("" for positional).
Value structuredValue(std::vector<std::pair<const char*, Value>> members)
{
    // The type and the table are filled side by side. A name given twice is listed twice in the
    // type, which the duplicate-name refusal below depends on.
    std::vector<Member> types;
    Value::MemberTable table;
    int i = 0;
    for (const auto& [name, value] : members) {
        types.push_back(Member(String(name), value.type()));
        // A positional member is stored under its index, while its name in the type stays empty.
        // The index counts named members too: {{"", 5}, {"a", 7}} gets the keys "0" and "a", and a
        // positional member after those two would get "2".
        table.obtain(*name != 0 ? Identifier(name) : Identifier(String(decimal(i)))) = value;
        ++i;
    }
    return Value(structured("", types), table);
}

// Leaves types and keys to StructuredType::literal instead of choosing them here as
// structuredValue() does. An empty vector gives the value of "{}".
Value positional(std::vector<Value> elements)
{
    List<Value> list;
    for (const Value& e : elements)
        list.add(e);
    return StructuredType::literal(list);
}

// The name must be in the table, as the result of find() is dereferenced without a check. Use it
// only on structured values known to hold the member.
Value member(const Value& value, const char* name) { return value.members().find(Identifier(name))->value; }

// The refusal message of converting the value to the target, or "<converted>".
std::string refusal(const Value& value, const Tyco& target)
{
    // tryConvert() reports failure by an invalid result and fills in the message, so the message
    // is read only in that case. A conversion that unexpectedly succeeds shows up as "<converted>"
    // in the failed comparison.
    String message;
    const Value converted = value.tryConvert(target, message);
    return converted.valid() ? "<converted>" : str(message);
}

// The array template takes its arguments one at a time, element first and indexer second. The
// first step yields a type that is itself still a template, hence Template::of() around it. With
// Integer and LessThanType(3) the result prints as Integer[LessThan<3>].
Tyco arrayOf(const Tyco& element, const Tyco& indexer)
{
    return Template::of(ArrayTemplate().instantiate(element)).instantiate(indexer);
}

TEST(Values, ScalarConversionMatrix)
{
    const Value three(3);
    EXPECT_TRUE(three.convertedTo(RationalType()).rational() == Rational(3));
    // Value equality tells Integer from Rational, so this holds only if simplify() turns the whole
    // Rational 3 back into an Integer.
    EXPECT_TRUE(three.convertedTo(RationalType()).simplify() == three);
    EXPECT_EQ(three.convertedTo(DoubleType()).toDouble(), 3.0);
    // 1/4 has an exact binary form, so comparing for equality is sound here.
    EXPECT_EQ(Value(Rational(1, 4)).convertedTo(DoubleType()).toDouble(), 0.25);

    // The message names the source type for ordinary scalars, but leaves it out for the empty
    // structure and for a default-constructed Value. The rows cover both wordings.
    const struct
    {
        Value value;
        Tyco target;
        const char* message;
    } refusals[] = {
        {Value(Rational(1, 2)), IntegerType(), "No conversion from type Rational to type Integer is available."},
        {Value(1.5), IntegerType(), "No conversion from type Double to type Integer is available."},
        {Value(1.5), RationalType(), "No conversion from type Double to type Rational is available."},
        {Value(3), BooleanType(), "No conversion from type Integer to type Boolean is available."},
        {Value(3), StringType(), "No conversion from type Integer to type String is available."},
        {Value(true), IntegerType(), "No conversion from type Boolean to type Integer is available."},
        {Value("a"), IntegerType(), "No conversion from type String to type Integer is available."},
        {emptyStructureValue(), DoubleType(), "No conversion to type Double is available."},
        {emptyStructureValue(), VoidType(), "No conversion to type Void is available."},
        {emptyStructureValue(), arrayOf(IntegerType(), IntegerType()),
         "No conversion to type Integer[Integer] is available."},
        {Value(), IntegerType(), "No conversion to type Integer is available."},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(refusal(c.value, c.target), c.message);
}

TEST(Values, EmptyStructureStandsForDefaults)
{
    EXPECT_TRUE(emptyStructureValue().convertedTo(IntegerType()) == Value(0));
    EXPECT_TRUE(emptyStructureValue().convertedTo(BooleanType()) == Value(false));
    EXPECT_TRUE(emptyStructureValue().convertedTo(RationalType()) == Value(Rational()));
    EXPECT_TRUE(emptyStructureValue().convertedTo(StringType()) == Value(String()));
    EXPECT_TRUE(emptyStructureValue().convertedTo(ConcreteType::dimensionless()) == Value(Concrete()));

    // Both members have defaults of their own that differ from their types' defaults (0 and the
    // empty string), so the checks below show which of the two is used.
    const StructuredType point =
        structured("Point", {Member("x", IntegerType(), Value(1)), Member("y", StringType(), Value("a"))});
    const Value filled = emptyStructureValue().convertedTo(point);
    EXPECT_TRUE(filled.type() == point);
    EXPECT_TRUE(member(filled, "x") == Value(1));
    EXPECT_TRUE(member(filled, "y") == Value("a"));

    // "{}" evaluates to a value equal to the empty structured value.
    EXPECT_TRUE(positional({}) == emptyStructureValue());
    // Double's default has no valid payload, unlike Integer's 0. This agrees with the matrix
    // above, where converting the empty structure to Double is refused.
    EXPECT_FALSE(defaultOf(DoubleType()).payload().valid());
    EXPECT_EQ(defaultOf(IntegerType()).integer(), 0);
}

TEST(Values, StructuredToStructured)
{
    // The target declares y before x, the reverse of the source. Matching by position would swap
    // the two numbers; matching by name gives x = 1 and y = 2.
    const StructuredType yx = structured("YX", {Member("y", IntegerType()), Member("x", IntegerType())});
    const Value byName = structuredValue({{"x", Value(1)}, {"y", Value(2)}}).convertedTo(yx);
    EXPECT_TRUE(member(byName, "x") == Value(1));
    EXPECT_TRUE(member(byName, "y") == Value(2));

    // Named members first, positional ones fill the rest left to right,
    // remaining members take their defaults.
    const StructuredType abc = structured(
        "ABC", {Member("a", IntegerType()), Member("b", RationalType()), Member("c", StringType(), Value("c"))});
    // The 7 goes to a by name although the positional 5 comes first. The 5 then takes b, the first
    // member still free, and becomes a Rational on the way, and c falls back to its default "c".
    const Value mixed = structuredValue({{"", Value(5)}, {"a", Value(7)}}).convertedTo(abc);
    EXPECT_TRUE(member(mixed, "a") == Value(7));
    EXPECT_TRUE(member(mixed, "b") == Value(Rational(5)));
    EXPECT_TRUE(member(mixed, "c") == Value("c"));

    const StructuredType ab = structured("AB", {Member("a", IntegerType()), Member("b", IntegerType())});
    const StructuredType quantity = structured("Q", {Member("a", ConcreteType::dimensionless())});
    const int metre[] = {1};
    // The text after the first colon gives the reason, and a child's own reason may follow after
    // another colon, as for the quantity. A failing child is named after the target's member: the
    // second positional value is reported as b. A member declared without a default is refused
    // when nothing fills it, even though Integer on its own has the default 0.
    const struct
    {
        Value source;
        Tyco target;
        const char* message;
    } refusals[] = {
        {positional({Value(1), Value(2), Value(3)}), ab,
         "No conversion to type AB is available: The source type has too many members"},
        {positional({Value(1)}), ab,
         "No conversion to type AB is available: No default value is available for target type member b"},
        {structuredValue({{"x", Value(1)}, {"x", Value(2)}}), yx,
         "No conversion to type YX is available: The source type has more than one member named x"},
        {structuredValue({{"z", Value(1)}}), yx,
         "No conversion to type YX is available: The target type has no member named z"},
        {structuredValue({{"a", Value("text")}}), ab,
         "No conversion to type AB is available: Cannot convert child member a"},
        {positional({Value(Concrete(ConcreteType(metre, 1), Rational(1)))}), quantity,
         "No conversion to type Q is available: Cannot convert child member a: Types are not commensurate"},
        {positional({Value(1), Value("b")}), ab,
         "No conversion to type AB is available: Cannot convert child member b"},
    };
    for (const auto& c : refusals)
        EXPECT_EQ(refusal(c.source, c.target), c.message);
}

TEST(Values, StructuredToArrays)
{
    const Tyco integers = arrayOf(IntegerType(), IntegerType());
    const Value array = positional({Value(1), Value(2)}).convertedTo(integers);
    EXPECT_TRUE(array.type() == integers);
    ASSERT_EQ(array.elements().count(), 2);
    EXPECT_TRUE(*array.elements().begin() == Value(1));

    const Tyco rationals = arrayOf(RationalType(), IntegerType());
    // The elements are converted as well as the array type: the Integer 4 comes out as a Rational.
    EXPECT_TRUE((*positional({Value(4)}).convertedTo(rationals).elements().begin()).type() == RationalType());

    // A bounded indexer fills up with defaults and limits the count.
    const Tyco bounded = arrayOf(IntegerType(), LessThanType(3));
    // One element was given and the bound is 3, so two defaults are added.
    EXPECT_EQ(positional({Value(9)}).convertedTo(bounded).elements().count(), 3);

    EXPECT_EQ(refusal(structuredValue({{"a", Value(1)}}), integers),
              "No conversion to type Integer[Integer] is available: Array cannot be initialized with a structured "
              "value containing named members");
    // Array elements have no names, so the failing child is reported by its index from 0; "b" is
    // the second element, hence 1.
    EXPECT_EQ(refusal(positional({Value(1), Value("b")}), integers),
              "No conversion to type Integer[Integer] is available: Cannot convert child member 1");
    EXPECT_EQ(refusal(positional({Value(1), Value(2), Value(3), Value(4)}), bounded),
              "No conversion to type Integer[LessThan<3>] is available: The source type has too many members");
}

TEST(Values, StructuredToTuples)
{
    // Each instantiate() appends one element type, so this is (Integer, Rational) in that order.
    const TupleTyco pair = TupleTyco::unit().instantiate(IntegerType()).instantiate(RationalType());
    const Value tuple = positional({Value(1), Value(2)}).convertedTo(pair);
    EXPECT_TRUE(tuple.type() == pair);
    auto element = tuple.elements().begin();
    EXPECT_TRUE(*element == Value(1));
    ++element;
    EXPECT_TRUE(*element == Value(Rational(2)));

    // A tuple needs exactly as many values as it has elements. Three are refused here and one is
    // refused below, where a bounded array would have filled up with defaults.
    EXPECT_EQ(refusal(positional({Value(1), Value(2), Value(3)}), pair),
              "No conversion to type (Integer, Rational) is available: Tuple type does not have enough members to be "
              "initialized with this structured value.");
    EXPECT_EQ(refusal(structuredValue({{"a", Value(1)}}), pair),
              "No conversion to type (Integer, Rational) is available: Tuple cannot be initialized with a structured "
              "value containing named members");
    EXPECT_EQ(refusal(positional({Value(1), Value("b")}), pair),
              "No conversion to type (Integer, Rational) is available: Cannot convert child member 1");
    // Too few members would leave the tuple without its leading elements.
    EXPECT_EQ(refusal(positional({Value(1)}), pair),
              "No conversion to type (Integer, Rational) is available: Structured value does not have enough members "
              "to initialize this tuple type.");
}

TEST(Values, ConvertedToRaisesAtTheValuesSpan)
{
    // The four numbers are the start line and column and the end line and column, as the
    // "(3,1)-(3,9)" in the message shows. The default FileSystemObject prints as "(unknown path)".
    const Span span(FileSystemObject(), 3, 1, 3, 9);
    EXPECT_EQ(messageOf([&] { Value(1.5, span).convertedTo(IntegerType()); }),
              "(unknown path)(3,1)-(3,9): No conversion from type Double to type Integer is available.");
    // Values made from literals carry an empty span: the message stands alone.
    EXPECT_EQ(messageOf([] { Value(3).convertedTo(StringType()); }),
              "No conversion from type Integer to type String is available.");
    // A successful conversion keeps the span, so a later error about the converted value can still
    // point at its source.
    EXPECT_TRUE(Value(2, span).convertedTo(DoubleType()).span() == span);
}

TEST(Values, Equality)
{
    // The two arrays have their 1 at different entries, which makes the units differ. The second
    // argument of ConcreteType matches the array's length, 1 and 2.
    const int metre[] = {1}, second[] = {0, 1};
    // Quantity payloads of magnitude zero are equal whatever their units.
    EXPECT_TRUE(Value(Concrete(ConcreteType(metre, 1), Rational())).payload()
                == Value(Concrete(ConcreteType(second, 2), Rational())).payload());
    EXPECT_FALSE(Value(Concrete(ConcreteType(metre, 1), Rational(1))).payload()
                 == Value(Concrete(ConcreteType(second, 2), Rational(1))).payload());
    EXPECT_TRUE(Value(Concrete(ConcreteType(metre, 1), Rational(2)))
                == Value(Concrete(ConcreteType(metre, 1), Rational(2))));
    // Spans take no part in equality, but types do: the Integer 1 and the Double 1.0 differ.
    EXPECT_TRUE(Value(1) == Value(1, Span(FileSystemObject(), 1, 1, 1, 2)));
    EXPECT_FALSE(Value(1) == Value(1.0));
    EXPECT_FALSE(Value(std::nan("")) == Value(std::nan("")));
    EXPECT_TRUE(Value(Rational(2, 4)) == Value(Rational(1, 2)));
    // Member tables compare by identity only.
    const Value a = positional({Value(1)});
    // withSpan() gives a value that still shares a's member table, so the two are equal. The next
    // line builds a second table with the same contents, and that is not enough.
    EXPECT_TRUE(a == a.withSpan(Span()));
    EXPECT_FALSE(a == positional({Value(1)}));
}

// A minimal Structure backed by a map, giving the lvalue test something to read through. Members
// are keyed by the text of their identifier; reading one that was not set gives a
// default-constructed Value, and setting one again replaces it.
class TestStructure : public Structure
{
public:
    Value getValue(const Identifier& member) const override
    {
        const auto it = _values.find(str(member.toString()));
        return it == _values.end() ? Value() : it->second;
    }
    void setValue(const Identifier& member, const Value& value) override { _values[str(member.toString())] = value; }

private:
    std::map<std::string, Value> _values;
};

TEST(Values, RValueReadsThroughTheLValue)
{
    TestStructure structure;
    structure.setValue(Identifier("zoom"), Value(2.5));
    const Span span(FileSystemObject(), 2, 1, 2, 5);
    // The lvalue refers to the structure by address and its type wraps Double. rValue() fetches
    // 2.5 from the structure, while the span of the result comes from the lvalue, since the stored
    // value was given none.
    const Value lvalue(LValue(&structure, Identifier("zoom")), LValueType::make(DoubleType()), span);
    const Value read = lvalue.rValue();
    EXPECT_EQ(read.toDouble(), 2.5);
    EXPECT_TRUE(read.span() == span);
    // A value that is not an lvalue comes back equal to itself.
    EXPECT_TRUE(Value(3).rValue() == Value(3));
    // Lvalues are equal when structure and member agree; the right-hand side has no span, and that
    // makes no difference.
    EXPECT_TRUE(lvalue == Value(LValue(&structure, Identifier("zoom")), lvalue.type()));
    EXPECT_FALSE(lvalue == Value(LValue(&structure, Identifier("other")), lvalue.type()));
}

// Bounded arrays of Integer in raw storage.
std::string arrayText(std::vector<int> elements, int width, int column, int indent, int step)
{
    // Raw storage does not record its length, so the bound in the type is what tells valueToText()
    // how many ints to read. It is taken from the vector's size to keep the two in step.
    const Type type = Type::of(arrayOf(IntegerType(), LessThanType(static_cast<int>(elements.size()))));
    return str(type.valueToText(elements.data(), width, column, indent, step));
}

TEST(Values, ArrayTextInRawStorage)
{
    EXPECT_EQ(arrayText({1, 2}, 80, 0, 0, 0), "{ 1, 2 }");
    // Trailing defaults are dropped, down to "{ }" when nothing is left. A default before a later
    // element has to stay, or 3 in { 0, 3 } would move to index 0.
    EXPECT_EQ(arrayText({0, 0}, 80, 0, 0, 0), "{ }");
    EXPECT_EQ(arrayText({1, 0, 0}, 80, 0, 0, 0), "{ 1 }");
    EXPECT_EQ(arrayText({0, 3}, 80, 0, 0, 0), "{ 0, 3 }");
    // "{ 1, 2 }" takes 8 characters and the width is 4. With a step of 0 the result is "*"; with a
    // step of 2, as in the next case, the elements go on lines of their own.
    EXPECT_EQ(arrayText({1, 2}, 4, 0, 0, 0), "*");
    EXPECT_EQ(arrayText({1, 2}, 4, 0, 2, 2), "{\n  1,\n  2 }");
    EXPECT_EQ(arrayText({1, 0, 2}, 4, 0, 2, 2), "{\n  1,\n  { },\n  2 }");

    const Type unbounded = Type::of(arrayOf(IntegerType(), IntegerType()));
    int raw[2] = {};
    // Without a bound there is no count to go by, so writing text and storing both raise instead
    // of touching an unknown number of elements.
    EXPECT_EQ(messageOf([&] { unbounded.valueToText(raw, 80, 0, 0, 0); }),
              "Don't know how many elements to serialize.");
    EXPECT_EQ(messageOf([&] { unbounded.storeRaw(positional({}), raw); }),
              "Don't know how many elements to deserialize.");

    // Storing keeps the first N elements and fills the rest with defaults.
    const Type bounded = Type::of(arrayOf(IntegerType(), LessThanType(2)));
    // Filled with 7 beforehand, so that the 0 expected in the second place proves the default was
    // written.
    int stored[2] = {7, 7};
    bounded.storeRaw(positional({Value(5)}).convertedTo(arrayOf(IntegerType(), IntegerType())), stored);
    EXPECT_EQ(stored[0], 5);
    EXPECT_EQ(stored[1], 0);
    // Reading back gives as many elements as the bound, not the single one that was stored.
    EXPECT_EQ(bounded.valueFromRaw(stored).elements().count(), 2);
}

} // namespace
