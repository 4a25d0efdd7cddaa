#pragma once
// The operators of the configuration language, one singleton each, named by
// their symbol. An operator expression is a call of the functions registered
// under the operator's identifier ("operator" and the symbol): a + b calls
// operator+ with a and b, -a calls operator- with a, a[i] calls operator[]
// with a and i. "~=" is the exclusive-or assignment and "^=" the power
// assignment. Equality is identity; the hash is the class code.
#include "config/identifier.h"
#include "foundation/handle.h"
#include "foundation/string.h"

class Operator : public ConstHandle
{
public:
    class Body : public ConstHandle::Body
    {
    public:
        // The symbol, such as "+" or "<<=".
        virtual String toString() const = 0;
    };

    Operator() = default;
    Operator(const Body* body) : ConstHandle(body) {}

    String toString() const { return to<Body>()->toString(); }
    // The identifier of the operator ("operator" followed by the symbol).
    Identifier identifier() const;

    // The operator with that symbol, or null.
    static Operator forSymbol(const String& symbol);
    // All 32 operators.
    static const Operator* all(int& count);
};

class OperatorEqualTo : public Operator
{
public:
    class Body;
    OperatorEqualTo();
};

class OperatorAssignment : public Operator
{
public:
    class Body;
    OperatorAssignment();
};

class OperatorAddAssignment : public Operator
{
public:
    class Body;
    OperatorAddAssignment();
};

class OperatorSubtractAssignment : public Operator
{
public:
    class Body;
    OperatorSubtractAssignment();
};

class OperatorMultiplyAssignment : public Operator
{
public:
    class Body;
    OperatorMultiplyAssignment();
};

class OperatorDivideAssignment : public Operator
{
public:
    class Body;
    OperatorDivideAssignment();
};

class OperatorModuloAssignment : public Operator
{
public:
    class Body;
    OperatorModuloAssignment();
};

class OperatorShiftLeftAssignment : public Operator
{
public:
    class Body;
    OperatorShiftLeftAssignment();
};

class OperatorShiftRightAssignment : public Operator
{
public:
    class Body;
    OperatorShiftRightAssignment();
};

class OperatorBitwiseAndAssignment : public Operator
{
public:
    class Body;
    OperatorBitwiseAndAssignment();
};

class OperatorBitwiseOrAssignment : public Operator
{
public:
    class Body;
    OperatorBitwiseOrAssignment();
};

class OperatorBitwiseXorAssignment : public Operator
{
public:
    class Body;
    OperatorBitwiseXorAssignment();
};

class OperatorPowerAssignment : public Operator
{
public:
    class Body;
    OperatorPowerAssignment();
};

class OperatorAmpersand : public Operator
{
public:
    class Body;
    OperatorAmpersand();
};

class OperatorBitwiseOr : public Operator
{
public:
    class Body;
    OperatorBitwiseOr();
};

class OperatorTwiddle : public Operator
{
public:
    class Body;
    OperatorTwiddle();
};

class OperatorNot : public Operator
{
public:
    class Body;
    OperatorNot();
};

class OperatorNotEqualTo : public Operator
{
public:
    class Body;
    OperatorNotEqualTo();
};

class OperatorLessThan : public Operator
{
public:
    class Body;
    OperatorLessThan();
};

class OperatorGreaterThan : public Operator
{
public:
    class Body;
    OperatorGreaterThan();
};

class OperatorLessThanOrEqualTo : public Operator
{
public:
    class Body;
    OperatorLessThanOrEqualTo();
};

class OperatorGreaterThanOrEqualTo : public Operator
{
public:
    class Body;
    OperatorGreaterThanOrEqualTo();
};

class OperatorShiftLeft : public Operator
{
public:
    class Body;
    OperatorShiftLeft();
};

class OperatorShiftRight : public Operator
{
public:
    class Body;
    OperatorShiftRight();
};

class OperatorPlus : public Operator
{
public:
    class Body;
    OperatorPlus();
};

class OperatorMinus : public Operator
{
public:
    class Body;
    OperatorMinus();
};

class OperatorStar : public Operator
{
public:
    class Body;
    OperatorStar();
};

class OperatorDivide : public Operator
{
public:
    class Body;
    OperatorDivide();
};

class OperatorModulo : public Operator
{
public:
    class Body;
    OperatorModulo();
};

class OperatorPower : public Operator
{
public:
    class Body;
    OperatorPower();
};

class OperatorIndex : public Operator
{
public:
    class Body;
    OperatorIndex();
};

class OperatorFunctionCall : public Operator
{
public:
    class Body;
    OperatorFunctionCall();
};
