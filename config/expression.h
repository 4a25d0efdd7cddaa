#pragma once
// The expression parse tree of the configuration language.
//
// The parser builds expression nodes (bodies) and hands them out through
// Expression handles. A statement resolves its expressions once in the scope
// of the configuration object (binding names, choosing functions, fixing
// static types) and then evaluates them against the object that holds the
// members. Every node also knows its source-like text, used in messages, and
// its string form, the String-valued expression that "$" in a string literal
// embeds.
#include "config/parse_tree_object.h"
#include "foundation/string.h"

template <class T> class TycoT;
template <class T> class ValueT;
template <class T> class StructureT;
class Scope;
using Tyco = TycoT<void>;
using Value = ValueT<void>;
using Structure = StructureT<void>;

template <class T> class ExpressionT;

template <> class ExpressionT<void> : public Handle
{
public:
    class Body;
    class StringLiteralBody;
    class BooleanBody;
    class TrueBody;
    class FalseBody;
    class UnitBody;
    class TupleBody;
    class ArrayLiteralBody;
    class DotBody;

    ExpressionT() = default;
    explicit ExpressionT(Body* body);

    Body* body() const;
    template <class B> B* as() const { return dynamic_cast<B*>(body()); }

    const Span& span() const;
    String toString() const;
    ExpressionT stringForm() const;
    bool hasEffects() const;

    // Binds names, chooses functions and resolves type specifiers; called
    // once before type() or evaluate().
    void resolve(Scope& scope) const;
    // The static type (valid after resolve; may be empty). A type, or for a
    // tuple its tuple type constructor.
    Tyco type() const;
    Value evaluate(Structure& structure) const;
    // evaluate, then the value type's simplify (a Rational n/1 becomes the
    // Integer n).
    Value evaluateSimplified(Structure& structure) const;
    // evaluateSimplified, then rValue: the value of an operand.
    Value readValue(Structure& structure) const;
};
using Expression = ExpressionT<void>;

class ExpressionT<void>::Body : public ParseTreeObject
{
public:
    using ParseTreeObject::ParseTreeObject;

    // The String-valued expression for "$" embedding; self is the handle
    // through which this node is held. Default: self.toString().
    virtual Expression stringForm(const Expression& self) const;
    virtual String toString() const = 0;
    virtual Value evaluate(Structure& structure) const = 0;
    virtual Tyco type() const = 0;
    virtual void resolve(Scope& scope) = 0;
    virtual bool hasEffects() const = 0;
};
