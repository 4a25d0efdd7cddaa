/*
 * Defines the fixed set of operators, each a handle to one shared body that knows only its symbol.
 * Constructing an operator class fetches its singleton, so separately constructed objects of that
 * class refer to the same body. The table in all() gathers one handle per operator, and forSymbol
 * searches it to turn a symbol back into an operator. What an operator computes is not decided
 * here: identifier() gives the key under which its functions are registered.
 */
#include "config/operator.h"

namespace {

// Instantiated once per body class, so each class gets its own static.
template <class B> const Operator& operatorSingleton()
{
    // Built on the first call, and the language guarantees a single construction even when threads
    // race. Equality is identity, so a second body made elsewhere would not compare equal to this
    // one.
    static const Operator single(new B());
    return single;
}

} // namespace

// The pattern for all the operators below: the header only declares Body, and the definition here
// supplies the symbol. That text serves as lookup key, as part of the identifier and as printed
// form, so changing it changes all three.
class OperatorEqualTo::Body : public Operator::Body
{
public:
    String toString() const override { return "=="; }
};
// Inside this constructor Body means the class's own nested Body, which hides the abstract
// Operator::Body. A class without its own declaration would pick up the abstract one and fail to
// compile.
OperatorEqualTo::OperatorEqualTo() : Operator(operatorSingleton<Body>()) {}

// Shares its first character with "==", but lookup compares whole symbols, so the two cannot be
// confused there.
class OperatorAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "="; }
};
OperatorAssignment::OperatorAssignment() : Operator(operatorSingleton<Body>()) {}

// A compound assignment is an operator in its own right, with the identifier operator+=. Nothing
// here derives it from "+" and "=", so functions registered for those do not serve it.
class OperatorAddAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "+="; }
};
OperatorAddAssignment::OperatorAddAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorSubtractAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "-="; }
};
OperatorSubtractAssignment::OperatorSubtractAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorMultiplyAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "*="; }
};
OperatorMultiplyAssignment::OperatorMultiplyAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorDivideAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "/="; }
};
OperatorDivideAssignment::OperatorDivideAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorModuloAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "%="; }
};
OperatorModuloAssignment::OperatorModuloAssignment() : Operator(operatorSingleton<Body>()) {}

// One of the two three-character symbols, the other being ">>=". Code that matches operators by
// prefix has to try these before "<<" and "<=" or "<".
class OperatorShiftLeftAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "<<="; }
};
OperatorShiftLeftAssignment::OperatorShiftLeftAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorShiftRightAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return ">>="; }
};
OperatorShiftRightAssignment::OperatorShiftRightAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorBitwiseAndAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "&="; }
};
OperatorBitwiseAndAssignment::OperatorBitwiseAndAssignment() : Operator(operatorSingleton<Body>()) {}

class OperatorBitwiseOrAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "|="; }
};
OperatorBitwiseOrAssignment::OperatorBitwiseOrAssignment() : Operator(operatorSingleton<Body>()) {}

// The symbol differs from C, where exclusive-or assignment is written "^="; that spelling belongs
// to the next operator.
class OperatorBitwiseXorAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "~="; }
};
OperatorBitwiseXorAssignment::OperatorBitwiseXorAssignment() : Operator(operatorSingleton<Body>()) {}

// Pairs with "^", which is likewise the power operator and not exclusive-or.
class OperatorPowerAssignment::Body : public Operator::Body
{
public:
    String toString() const override { return "^="; }
};
OperatorPowerAssignment::OperatorPowerAssignment() : Operator(operatorSingleton<Body>()) {}

// Only the symbol is fixed here; the number and types of operands are settled by the functions
// registered under operator&.
class OperatorAmpersand::Body : public Operator::Body
{
public:
    String toString() const override { return "&"; }
};
OperatorAmpersand::OperatorAmpersand() : Operator(operatorSingleton<Body>()) {}

class OperatorBitwiseOr::Body : public Operator::Body
{
public:
    String toString() const override { return "|"; }
};
OperatorBitwiseOr::OperatorBitwiseOr() : Operator(operatorSingleton<Body>()) {}

// A separate operator from "~=", whose symbol merely begins with the same character.
class OperatorTwiddle::Body : public Operator::Body
{
public:
    String toString() const override { return "~"; }
};
OperatorTwiddle::OperatorTwiddle() : Operator(operatorSingleton<Body>()) {}

class OperatorNot::Body : public Operator::Body
{
public:
    String toString() const override { return "!"; }
};
OperatorNot::OperatorNot() : Operator(operatorSingleton<Body>()) {}

// Has its own body and identifier, so it is not computed here as the negation of "==".
class OperatorNotEqualTo::Body : public Operator::Body
{
public:
    String toString() const override { return "!="; }
};
OperatorNotEqualTo::OperatorNotEqualTo() : Operator(operatorSingleton<Body>()) {}

class OperatorLessThan::Body : public Operator::Body
{
public:
    String toString() const override { return "<"; }
};
OperatorLessThan::OperatorLessThan() : Operator(operatorSingleton<Body>()) {}

class OperatorGreaterThan::Body : public Operator::Body
{
public:
    String toString() const override { return ">"; }
};
OperatorGreaterThan::OperatorGreaterThan() : Operator(operatorSingleton<Body>()) {}

// The order of the characters matters: looking up "=<" finds no operator.
class OperatorLessThanOrEqualTo::Body : public Operator::Body
{
public:
    String toString() const override { return "<="; }
};
OperatorLessThanOrEqualTo::OperatorLessThanOrEqualTo() : Operator(operatorSingleton<Body>()) {}

class OperatorGreaterThanOrEqualTo::Body : public Operator::Body
{
public:
    String toString() const override { return ">="; }
};
OperatorGreaterThanOrEqualTo::OperatorGreaterThanOrEqualTo() : Operator(operatorSingleton<Body>()) {}

// Its symbol is also the start of "<<=", yet the two have distinct bodies and identifiers.
class OperatorShiftLeft::Body : public Operator::Body
{
public:
    String toString() const override { return "<<"; }
};
OperatorShiftLeft::OperatorShiftLeft() : Operator(operatorSingleton<Body>()) {}

class OperatorShiftRight::Body : public Operator::Body
{
public:
    String toString() const override { return ">>"; }
};
OperatorShiftRight::OperatorShiftRight() : Operator(operatorSingleton<Body>()) {}

class OperatorPlus::Body : public Operator::Body
{
public:
    String toString() const override { return "+"; }
};
OperatorPlus::OperatorPlus() : Operator(operatorSingleton<Body>()) {}

// The same body serves negation and subtraction. Both calls go to operator-, and the argument
// types select the function.
class OperatorMinus::Body : public Operator::Body
{
public:
    String toString() const override { return "-"; }
};
OperatorMinus::OperatorMinus() : Operator(operatorSingleton<Body>()) {}

class OperatorStar::Body : public Operator::Body
{
public:
    String toString() const override { return "*"; }
};
OperatorStar::OperatorStar() : Operator(operatorSingleton<Body>()) {}

class OperatorDivide::Body : public Operator::Body
{
public:
    String toString() const override { return "/"; }
};
OperatorDivide::OperatorDivide() : Operator(operatorSingleton<Body>()) {}

class OperatorModulo::Body : public Operator::Body
{
public:
    String toString() const override { return "%"; }
};
OperatorModulo::OperatorModulo() : Operator(operatorSingleton<Body>()) {}

// Readers used to C should note that this is power; it is not a bitwise operator.
class OperatorPower::Body : public Operator::Body
{
public:
    String toString() const override { return "^"; }
};
OperatorPower::OperatorPower() : Operator(operatorSingleton<Body>()) {}

// The symbol holds both brackets with nothing between them, although in an expression the index
// stands inside. Looking up "[" alone finds nothing.
class OperatorIndex::Body : public Operator::Body
{
public:
    String toString() const override { return "[]"; }
};
OperatorIndex::OperatorIndex() : Operator(operatorSingleton<Body>()) {}

// As with indexing, the pair of parentheses is the whole symbol, and the identifier prints as
// operator().
class OperatorFunctionCall::Body : public Operator::Body
{
public:
    String toString() const override { return "()"; }
};
OperatorFunctionCall::OperatorFunctionCall() : Operator(operatorSingleton<Body>()) {}

// Builds a new identifier on each call, with a default span. It still works as a table key because
// operator identifiers compare by symbol only.
Identifier Operator::identifier() const { return Identifier::forOperator(toString()); }

const Operator* Operator::all(int& count)
{
    // Each entry is copied down to a plain Operator, which loses nothing since the derived classes
    // add no fields. The table is filled on first use, so callers do not depend on the
    // initialisation order of other statics. A new operator must be listed here too, or forSymbol
    // will not find it.
    static const Operator operators[] = {
        OperatorEqualTo(),
        OperatorAssignment(),
        OperatorAddAssignment(),
        OperatorSubtractAssignment(),
        OperatorMultiplyAssignment(),
        OperatorDivideAssignment(),
        OperatorModuloAssignment(),
        OperatorShiftLeftAssignment(),
        OperatorShiftRightAssignment(),
        OperatorBitwiseAndAssignment(),
        OperatorBitwiseOrAssignment(),
        OperatorBitwiseXorAssignment(),
        OperatorPowerAssignment(),
        OperatorAmpersand(),
        OperatorBitwiseOr(),
        OperatorTwiddle(),
        OperatorNot(),
        OperatorNotEqualTo(),
        OperatorLessThan(),
        OperatorGreaterThan(),
        OperatorLessThanOrEqualTo(),
        OperatorGreaterThanOrEqualTo(),
        OperatorShiftLeft(),
        OperatorShiftRight(),
        OperatorPlus(),
        OperatorMinus(),
        OperatorStar(),
        OperatorDivide(),
        OperatorModulo(),
        OperatorPower(),
        OperatorIndex(),
        OperatorFunctionCall(),
    };
    // Computed from the array itself, so the count follows when an entry is added; at present it
    // is 32.
    count = static_cast<int>(sizeof operators / sizeof operators[0]);
    return operators;
}

// A linear search on the complete symbol. For "<<" it passes "<<=" at index 7 and "<" at index 18
// and stops at index 22. As no two entries share a symbol, their order does not affect the result.
Operator Operator::forSymbol(const String& symbol)
{
    int count = 0;
    const Operator* operators = all(count);
    for (int i = 0; i < count; ++i) {
        if (operators[i].toString() == symbol)
            return operators[i];
    }
    // Reached for an unknown symbol, so callers must test the handle before using it: toString()
    // and identifier() need a body.
    return Operator();
}
