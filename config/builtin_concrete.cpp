// Arithmetic on dimensioned quantities. These built-ins match their own
// arguments: two quantities for the four operations, a quantity and a value
// convertible to Rational for scaling, a quantity and exactly an Integer for
// shifts. Sums and differences of quantities of different dimensions fail
// with "Unit mismatch" unless a magnitude is zero.
#include "config/builtin_function.h"
#include "config/type_concrete.h"
#include "config/type_nullary.h"

using namespace builtin;

namespace {

bool isQuantity(const Tyco& type) { return ConcreteType::of(type).valid(); }
// Accepts what scale can convert, so this test and the conversion there have to stay in step.
bool isRationalLike(const Tyco& type) { return RationalType().convertibleFrom(type); }
// Exact equality, unlike isRationalLike, because the shift functions read integer() straight from
// the value without converting it first.
bool isInteger(const Tyco& type) { return type == IntegerType(); }

// The two predicates are template arguments, so each pairing becomes its own function and the body
// stores no state for it. The order counts: First tests the left operand and Second the right.
template <bool (*First)(const Tyco&), bool (*Second)(const Tyco&)> bool accepts(const List<Tyco>& types)
{
    Tyco a, b;
    // twoTypes has to run first: it fills a and b, and with any other number of arguments it
    // returns false, which stops the predicates from looking at unset types.
    return twoTypes(types, a, b) && First(a) && Second(b);
}

const Concrete& quantity(const Value& v) { return v.concrete(); }
// The argument arrives in its own type, since these built-ins match without a fixed signature, so
// the conversion to Rational happens here.
Rational scale(const Value& v) { return v.convertedTo(RationalType()).rational(); }

// 2^k for k >= 0, else 1/2^-k, with the low five bits of the count.
Rational twoToThe(int k)
{
    // A count of 3 gives 8. A count of 35 also gives 8, because only its low five bits, 3, are
    // used.
    if (k >= 0)
        return Rational(powerOfTwo(k));
    // A count of -3 is negated to 3 and gives 1/8, which stays exact as a Rational. A count of -32
    // gives 1/1, as the low five bits of 32 are zero.
    return Rational(1, powerOfTwo(wrapNegate(k)));
}

// The functions from here on check no types themselves: they rely on acceptsArguments having
// matched the pair. Any check of dimensions is left to the operators of Concrete.
Value add(const Value& a, const Value& b) { return Value(quantity(a) + quantity(b)); }
Value subtract(const Value& a, const Value& b) { return Value(quantity(a) - quantity(b)); }
Value multiply(const Value& a, const Value& b) { return Value(quantity(a) * quantity(b)); }
Value divide(const Value& a, const Value& b) { return Value(quantity(a) / quantity(b)); }
Value multiplyByRational(const Value& a, const Value& b) { return Value(quantity(a) * scale(b)); }
Value multiplyRational(const Value& a, const Value& b) { return Value(scale(a) * quantity(b)); }
Value divideByRational(const Value& a, const Value& b) { return Value(quantity(a) / scale(b)); }
// Not interchangeable with divideByRational: here the quantity is the divisor, so the operand
// order must be kept.
Value divideRational(const Value& a, const Value& b) { return Value(scale(a) / quantity(b)); }
// The count may be negative: shifting left by -2 multiplies by 1/4.
Value shiftLeftBy(const Value& a, const Value& b) { return Value(quantity(a) * twoToThe(b.integer())); }
// A right shift is a left shift by the negated count: 3 becomes -3 and the factor 1/8, while -3
// becomes 3 and the factor 8.
Value shiftRightBy(const Value& a, const Value& b) { return Value(quantity(a) * twoToThe(wrapNegate(b.integer()))); }

} // namespace

// Completes the nested Body that the header only declares and defines the constructor that hands
// out its singleton. P1 and P2 merely describe the parameters, while isFirst and isSecond decide
// whether a call fits, so the two pairs must be kept consistent. The span is ignored, so compute
// gets no position to report in an error.
#define BUILT_IN_QUANTITY(C, symbol, P1, P2, isFirst, isSecond, compute)                                               \
    class C::Body : public BuiltInFuncoBody                                                                            \
    {                                                                                                                  \
    public:                                                                                                            \
        Body() : BuiltInFuncoBody(op(symbol), P1(), P2()) {}                                                           \
        bool acceptsArguments(const List<Tyco>& types) const override { return accepts<isFirst, isSecond>(types); }    \
        Value evaluate(const List<Value>& arguments, const Span&) const override                                       \
        {                                                                                                              \
            return compute(builtin::first(arguments), builtin::second(arguments));                                     \
        }                                                                                                              \
    };                                                                                                                 \
    C::C() : Funco(builtInSingleton<Body>()) {}

// Several classes share one symbol, and their predicates tell them apart. Scaling needs a class
// for each operand order, because the predicates are tied to positions.
BUILT_IN_QUANTITY(AddConcreteConcrete, "+", ConcreteTyco, ConcreteTyco, isQuantity, isQuantity, add)
BUILT_IN_QUANTITY(SubtractConcreteConcrete, "-", ConcreteTyco, ConcreteTyco, isQuantity, isQuantity, subtract)
BUILT_IN_QUANTITY(MultiplyConcreteConcrete, "*", ConcreteTyco, ConcreteTyco, isQuantity, isQuantity, multiply)
BUILT_IN_QUANTITY(DivideConcreteConcrete, "/", ConcreteTyco, ConcreteTyco, isQuantity, isQuantity, divide)
BUILT_IN_QUANTITY(MultiplyConcreteRational, "*", ConcreteTyco, RationalType, isQuantity, isRationalLike,
                  multiplyByRational)
BUILT_IN_QUANTITY(MultiplyRationalConcrete, "*", RationalType, ConcreteTyco, isRationalLike, isQuantity,
                  multiplyRational)
BUILT_IN_QUANTITY(DivideConcreteRational, "/", ConcreteTyco, RationalType, isQuantity, isRationalLike, divideByRational)
BUILT_IN_QUANTITY(DivideRationalConcrete, "/", RationalType, ConcreteTyco, isRationalLike, isQuantity, divideRational)
BUILT_IN_QUANTITY(ShiftLeftConcreteInteger, "<<", ConcreteTyco, IntegerType, isQuantity, isInteger, shiftLeftBy)
BUILT_IN_QUANTITY(ShiftRightConcreteInteger, ">>", ConcreteTyco, IntegerType, isQuantity, isInteger, shiftRightBy)
