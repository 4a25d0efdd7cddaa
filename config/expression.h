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

template<class T> class TypeT;
template<class T> class ValueT;
template<class T> class StructureT;
class Scope;

template<class T> class ExpressionT;

template<> class ExpressionT<void> : public Handle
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
    template<class B> B* as() const { return dynamic_cast<B*>(body()); }

    const Span& span() const;
    String toString() const;
    ExpressionT stringForm() const;
    bool hasEffects() const;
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
    virtual bool hasEffects() const = 0;
};
