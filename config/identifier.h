#pragma once
// Names in the configuration language: value names (lower-case initial) and
// operator names ("operator" and a symbol such as "+" or "[]").
//
// Identifiers are parse-tree expressions and at the same time the keys of the
// configuration object's tables (members, definitions, functions): two names
// are equal when their texts are equal, two operator identifiers when they
// name the same operator, and a name never equals an operator. Spans take no
// part in equality or hashing.
#include "config/expression.h"
#include "config/resolution_path.h"
#include "config/tyco.h"

template <class T> class IdentifierT;

template <> class IdentifierT<void> : public Expression
{
public:
    class Body;
    class NameBody;
    class OperatorBody;

    IdentifierT() = default;
    explicit IdentifierT(Body* body);
    // A name identifier.
    explicit IdentifierT(const String& name, const Span& span = Span());
    IdentifierT(const char* name) : IdentifierT(String(name)) {}
    // The identifier of the operator with the given symbol ("+", "<<=", "[]").
    static IdentifierT forOperator(const String& symbol, const Span& span = Span());

    Body* body() const;
    bool isOperator() const;
    // The name, or the operator's symbol for an operator identifier.
    String name() const;
};
using Identifier = IdentifierT<void>;

class IdentifierT<void>::Body : public Expression::Body
{
public:
    using Expression::Body::Body;
    virtual bool isOperator() const = 0;
    bool hasEffects() const override { return false; }

    // Resolution: the definition found (its declared type is kept) and the
    // path to the member's storage.
    void resolve(Scope& scope) override;
    Tyco type() const override;
    Value evaluate(Structure& structure) const override;
    const Tyco& declaredType() const { return _declaredType; }

private:
    Tyco _declaredType;
    ResolutionPath _path;
};

class IdentifierT<void>::NameBody : public IdentifierT<void>::Body
{
public:
    NameBody(const String& name, const Span& span) : Body(span), _name(name) {}
    const String& name() const { return _name; }
    bool isOperator() const override { return false; }
    String toString() const override { return _name; }
    std::uint32_t hash() const override;
    bool equalTo(const Handle::Body* other) const override;

private:
    String _name;
};

class IdentifierT<void>::OperatorBody : public IdentifierT<void>::Body
{
public:
    OperatorBody(const String& symbol, const Span& span) : Body(span), _symbol(symbol) {}
    const String& symbol() const { return _symbol; }
    bool isOperator() const override { return true; }
    String toString() const override { return "operator" + _symbol; }
    std::uint32_t hash() const override;
    bool equalTo(const Handle::Body* other) const override;

private:
    String _symbol;
};
