/*
 * Declares the handle classes through which other code names a built-in operation. Each adds to
 * Funco only a nested Body, left incomplete, and a default constructor. Where the definitions come
 * from the BUILT_IN macros, the constructor passes Funco the one shared body of its class, so
 * constructing a handle again creates no second body. A new operation needs both a declaration
 * here and a definition of its Body and constructor in a source file.
 */
#pragma once
// The 62 built-in functions of the configuration language, each the
// process-wide singleton of its own class; constructing the class gives a
// handle to it. The class name tells the operation and the parameter types:
// AddIntegerRational is "+" on an Integer and a Rational.
//
// 51 are Functions with fixed signatures (integer, rational and double
// arithmetic, shifts, comparisons, strings, logical not, floor); their
// arguments arrive converted. The other 11 (quantity arithmetic and array
// indexing) match and take their arguments as they are.
//
// Integer arithmetic wraps in 32 bits; shifts and the powers of two of
// integer shifts take the count's low five bits; rational arithmetic is
// exact and fails with "Division by zero"; double arithmetic is IEEE double
// precision without checks.
#include "config/function.h"

// Functions with a fixed signature.

class AddIntegerInteger : public Funco
{
public:
    // Incomplete on purpose of use: code that includes this header can construct the handle
    // without seeing how the operation is computed, and the Body is completed next to the
    // constructor's definition.
    class Body;
    AddIntegerInteger();
};

class SubtractIntegerInteger : public Funco
{
public:
    class Body;
    SubtractIntegerInteger();
};

class MultiplyIntegerInteger : public Funco
{
public:
    class Body;
    MultiplyIntegerInteger();
};

class DivideIntegerInteger : public Funco
{
public:
    class Body;
    DivideIntegerInteger();
};

class PowerIntegerInteger : public Funco
{
public:
    class Body;
    PowerIntegerInteger();
};

class ShiftLeftIntegerInteger : public Funco
{
public:
    class Body;
    ShiftLeftIntegerInteger();
};

class ShiftRightIntegerInteger : public Funco
{
public:
    class Body;
    ShiftRightIntegerInteger();
};

class LessThanIntegerInteger : public Funco
{
public:
    class Body;
    LessThanIntegerInteger();
};

class GreaterThanIntegerInteger : public Funco
{
public:
    class Body;
    GreaterThanIntegerInteger();
};

class LessThanOrEqualToIntegerInteger : public Funco
{
public:
    class Body;
    LessThanOrEqualToIntegerInteger();
};

class GreaterThanOrEqualToIntegerInteger : public Funco
{
public:
    class Body;
    GreaterThanOrEqualToIntegerInteger();
};

class NegativeInteger : public Funco
{
public:
    class Body;
    NegativeInteger();
};

class AddStringString : public Funco
{
public:
    class Body;
    AddStringString();
};

class MultiplyIntegerString : public Funco
{
public:
    class Body;
    MultiplyIntegerString();
};

class MultiplyStringInteger : public Funco
{
public:
    class Body;
    MultiplyStringInteger();
};

class AddRationalRational : public Funco
{
public:
    class Body;
    AddRationalRational();
};

class AddRationalInteger : public Funco
{
public:
    class Body;
    AddRationalInteger();
};

class AddIntegerRational : public Funco
{
public:
    class Body;
    AddIntegerRational();
};

class SubtractRationalRational : public Funco
{
public:
    class Body;
    SubtractRationalRational();
};

class SubtractRationalInteger : public Funco
{
public:
    class Body;
    SubtractRationalInteger();
};

class SubtractIntegerRational : public Funco
{
public:
    class Body;
    SubtractIntegerRational();
};

class MultiplyRationalRational : public Funco
{
public:
    class Body;
    MultiplyRationalRational();
};

class MultiplyRationalInteger : public Funco
{
public:
    class Body;
    MultiplyRationalInteger();
};

class MultiplyIntegerRational : public Funco
{
public:
    class Body;
    MultiplyIntegerRational();
};

class DivideRationalRational : public Funco
{
public:
    class Body;
    DivideRationalRational();
};

class DivideRationalInteger : public Funco
{
public:
    class Body;
    DivideRationalInteger();
};

class DivideIntegerRational : public Funco
{
public:
    class Body;
    DivideIntegerRational();
};

class ShiftLeftRationalInteger : public Funco
{
public:
    class Body;
    ShiftLeftRationalInteger();
};

class ShiftRightRationalInteger : public Funco
{
public:
    class Body;
    ShiftRightRationalInteger();
};

class PowerRationalInteger : public Funco
{
public:
    class Body;
    PowerRationalInteger();
};

class NegativeRational : public Funco
{
public:
    class Body;
    NegativeRational();
};

class FloorRational : public Funco
{
public:
    class Body;
    FloorRational();
};

// Shares its computation with the two mixed additions below, which differ only in their declared
// parameter types.
class AddDoubleDouble : public Funco
{
public:
    class Body;
    AddDoubleDouble();
};

class AddDoubleRational : public Funco
{
public:
    class Body;
    AddDoubleRational();
};

class AddRationalDouble : public Funco
{
public:
    class Body;
    AddRationalDouble();
};

class SubtractDoubleDouble : public Funco
{
public:
    class Body;
    SubtractDoubleDouble();
};

// The Double is the left operand: 1.0 - 1/4 gives 0.75.
class SubtractDoubleRational : public Funco
{
public:
    class Body;
    SubtractDoubleRational();
};

// The Rational is the left operand: 1/4 - 1.0 gives -0.75.
class SubtractRationalDouble : public Funco
{
public:
    class Body;
    SubtractRationalDouble();
};

class MultiplyDoubleDouble : public Funco
{
public:
    class Body;
    MultiplyDoubleDouble();
};

class MultiplyDoubleRational : public Funco
{
public:
    class Body;
    MultiplyDoubleRational();
};

class MultiplyRationalDouble : public Funco
{
public:
    class Body;
    MultiplyRationalDouble();
};

class DivideDoubleDouble : public Funco
{
public:
    class Body;
    DivideDoubleDouble();
};

class DivideDoubleRational : public Funco
{
public:
    class Body;
    DivideDoubleRational();
};

// The rational is rounded to a double before dividing, so 1/2 divided by 0.25 gives 2.0 as a
// Double, not an exact Rational.
class DivideRationalDouble : public Funco
{
public:
    class Body;
    DivideRationalDouble();
};

// Follows std::pow, so a negative base with a fractional exponent gives a NaN instead of an error.
class PowerDoubleDouble : public Funco
{
public:
    class Body;
    PowerDoubleDouble();
};

// The exponent is converted first: 4.0 to the power 1/2 is computed with 0.5 and gives 2.0.
class PowerDoubleRational : public Funco
{
public:
    class Body;
    PowerDoubleRational();
};

class PowerRationalDouble : public Funco
{
public:
    class Body;
    PowerRationalDouble();
};

class ShiftLeftDoubleInteger : public Funco
{
public:
    class Body;
    ShiftLeftDoubleInteger();
};

// Divides by the power of two and keeps the fraction: 5.0 shifted by 1 gives 2.5.
class ShiftRightDoubleInteger : public Funco
{
public:
    class Body;
    ShiftRightDoubleInteger();
};

// Registered under the same symbol as the subtractions, but with one parameter. It is not the same
// as subtracting from zero: 0.0 - 0.0 gives 0.0, while this gives -0.0.
class NegativeDouble : public Funco
{
public:
    class Body;
    NegativeDouble();
};

class LogicalNotBoolean : public Funco
{
public:
    class Body;
    LogicalNotBoolean();
};

// Functions that match their own arguments.

class AddConcreteConcrete : public Funco
{
public:
    // This Body has no fixed signature: its acceptsArguments decides whether a call fits, and here
    // both types must be quantities.
    class Body;
    AddConcreteConcrete();
};

class SubtractConcreteConcrete : public Funco
{
public:
    class Body;
    SubtractConcreteConcrete();
};

// The match asks only for two quantities and does not compare their dimensions.
class MultiplyConcreteConcrete : public Funco
{
public:
    class Body;
    MultiplyConcreteConcrete();
};

class DivideConcreteConcrete : public Funco
{
public:
    class Body;
    DivideConcreteConcrete();
};

// The second argument may have any type that converts to Rational. The conversion takes place
// during evaluation, not before the call.
class MultiplyConcreteRational : public Funco
{
public:
    class Body;
    MultiplyConcreteRational();
};

// The mirror of the class above, needed because the match is by position.
class MultiplyRationalConcrete : public Funco
{
public:
    class Body;
    MultiplyRationalConcrete();
};

class DivideConcreteRational : public Funco
{
public:
    class Body;
    DivideConcreteRational();
};

// The quantity is the divisor here, so this cannot be replaced by DivideConcreteRational with its
// arguments swapped.
class DivideRationalConcrete : public Funco
{
public:
    class Body;
    DivideRationalConcrete();
};

// The count must be exactly an Integer, as a type that only converts to one is refused. Shifting
// by 3 multiplies the quantity by 8, and by -3 multiplies it by 1/8.
class ShiftLeftConcreteInteger : public Funco
{
public:
    class Body;
    ShiftLeftConcreteInteger();
};

// Negates the count and scales as the left shift does, so the result stays an exact multiple:
// shifting by 3 multiplies by 1/8.
class ShiftRightConcreteInteger : public Funco
{
public:
    class Body;
    ShiftRightConcreteInteger();
};

// Matching and evaluation apply different tests: an index type that the array's indexer accepts
// passes the match, but anything other than an Integer then fails with an error at the call's
// span. Valid indexes run from 0 to one less than the count, so with three elements 2 is the last
// and 3 fails, as does any index into an empty array. The element is reached by stepping from the
// start, so the cost grows with the index.
class IndexArray : public Funco
{
public:
    class Body;
    IndexArray();
};
