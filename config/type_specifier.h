#pragma once
// Type specifiers: the source form that names a type or type constructor
// (Integer, Array<Integer><Integer>, Integer*, Integer(Boolean), TypeOf(x),
// Class{}). Object creation, constructor calls and variable definitions
// parse one and resolve it in the configuration object's scope to a type
// constructor; resolveToType additionally checks that it denotes a type.
#include "config/expression.h"
#include "config/parse_tree_object.h"
#include "config/tyco.h"
#include "foundation/list.h"

template <class T> class TypeT;
using Type = TypeT<void>;

template <class T> class TycoSpecifierT;

template <> class TycoSpecifierT<void> : public Handle
{
public:
    class Body;
    class InstantiationBody;

    TycoSpecifierT() = default;
    explicit TycoSpecifierT(Body* body);
    Body* body() const;
    template <class B> B* as() const { return dynamic_cast<B*>(body()); }

    const Span& span() const;
    String toString() const;
    // The type constructor the specifier denotes in the scope (empty for
    // Class{} and for TypeOf of an expression without a static type). A type
    // name that is not registered fails with "Unknown type " + name.
    Tyco resolve(Scope& scope) const;
};
using TycoSpecifier = TycoSpecifierT<void>;

class TycoSpecifierT<void>::Body : public ParseTreeObject
{
public:
    using ParseTreeObject::ParseTreeObject;
    virtual Tyco resolve(Scope& scope) const = 0;
    virtual String toString() const = 0;
};

// The type the specifier denotes; a type constructor that is not a type
// fails with "Type constructor specifier ... does not specify a type but a
// type constructor of kind ...", at the specifier's span.
Type resolveToType(const TycoSpecifier& specifier, Scope& scope);

template <class T> class TycoIdentifierT;

// A type-constructor name (upper-case initial). Equal names are equal keys of
// the scope's types table; spans take no part.
template <> class TycoIdentifierT<void> : public TycoSpecifier
{
public:
    class Body;
    TycoIdentifierT() = default;
    explicit TycoIdentifierT(Body* body);
    explicit TycoIdentifierT(const String& name, const Span& span = Span());
    TycoIdentifierT(const char* name) : TycoIdentifierT(String(name)) {}
    Body* body() const;
    String name() const;
};
using TycoIdentifier = TycoIdentifierT<void>;

class TycoIdentifierT<void>::Body : public TycoSpecifier::Body
{
public:
    Body(const String& name, const Span& span) : TycoSpecifier::Body(span), _name(name) {}
    const String& name() const { return _name; }
    String toString() const override { return _name; }
    Tyco resolve(Scope& scope) const override;
    std::uint32_t hash() const override;
    bool equalTo(const Handle::Body* other) const override;

private:
    String _name;
};

template <class T> class TemplateArgumentsT;

// The arguments of one or more "<...>" groups, joined in order.
template <> class TemplateArgumentsT<void> : public Handle
{
public:
    class Body;
    TemplateArgumentsT() = default;
    TemplateArgumentsT(const List<TycoSpecifier>& arguments, const Span& span);
    Body* body() const;
};
using TemplateArguments = TemplateArgumentsT<void>;

class TemplateArgumentsT<void>::Body : public ParseTreeObject
{
public:
    Body(const List<TycoSpecifier>& arguments, const Span& span)
        : ParseTreeObject(span, deepestOf(arguments) + 1), _arguments(arguments)
    {}
    const List<TycoSpecifier>& arguments() const { return _arguments; }
    String toString() const;

private:
    List<TycoSpecifier> _arguments;
};

// A template name with its arguments: Array<Integer><Integer>.
class TycoSpecifierT<void>::InstantiationBody : public TycoSpecifier::Body
{
public:
    InstantiationBody(const TycoIdentifier& identifier, const TemplateArguments& arguments, const Span& span)
        : TycoSpecifier::Body(span, depthOf(arguments) + 1), _identifier(identifier), _arguments(arguments)
    {}
    const TycoIdentifier& identifier() const { return _identifier; }
    const TemplateArguments& arguments() const { return _arguments; }
    String toString() const override;
    Tyco resolve(Scope& scope) const override;

private:
    TycoIdentifier _identifier;
    TemplateArguments _arguments;
};

template <class T> class TypeOfTypeSpecifierT;

// TypeOf(expression): the static type of the expression.
template <> class TypeOfTypeSpecifierT<void> : public TycoSpecifier
{
public:
    class Body;
};
using TypeOfTypeSpecifier = TypeOfTypeSpecifierT<void>;

class TypeOfTypeSpecifierT<void>::Body : public TycoSpecifier::Body
{
public:
    Body(const Expression& expression, const Span& span)
        : TycoSpecifier::Body(span, depthOf(expression) + 1), _expression(expression)
    {}
    const Expression& expression() const { return _expression; }
    String toString() const override { return _expression.toString(); }
    Tyco resolve(Scope& scope) const override;

private:
    Expression _expression;
};

template <class T> class ClassTycoSpecifierT;

// Class{}: a class body, which has no contents and denotes no type yet.
template <> class ClassTycoSpecifierT<void> : public TycoSpecifier
{
public:
    class Body;
};
using ClassTycoSpecifier = ClassTycoSpecifierT<void>;

class ClassTycoSpecifierT<void>::Body : public TycoSpecifier::Body
{
public:
    using TycoSpecifier::Body::Body;
    String toString() const override { return String(); }
    Tyco resolve(Scope& scope) const override;
};

template <class T> class TypeSpecifierT;

// The suffix forms: pointer ("*") and function ("(" parameters ")").
template <> class TypeSpecifierT<void> : public TycoSpecifier
{
public:
    class PointerBody;
    class FunctionBody;
};
using TypeSpecifier = TypeSpecifierT<void>;

class TypeSpecifierT<void>::PointerBody : public TycoSpecifier::Body
{
public:
    PointerBody(const TycoSpecifier& referent, const Span& span)
        : TycoSpecifier::Body(span, depthOf(referent) + 1), _referent(referent)
    {}
    const TycoSpecifier& referent() const { return _referent; }
    String toString() const override { return _referent.toString() + "*"; }
    Tyco resolve(Scope& scope) const override;

private:
    TycoSpecifier _referent;
};

class TypeSpecifierT<void>::FunctionBody : public TycoSpecifier::Body
{
public:
    FunctionBody(const TycoSpecifier& returnType, const List<TycoSpecifier>& parameters, const Span& span)
        : TycoSpecifier::Body(span, above({depthOf(returnType), deepestOf(parameters)})), _returnType(returnType),
          _parameters(parameters)
    {}
    const TycoSpecifier& returnType() const { return _returnType; }
    const List<TycoSpecifier>& parameters() const { return _parameters; }
    String toString() const override;
    Tyco resolve(Scope& scope) const override;

private:
    TycoSpecifier _returnType;
    List<TycoSpecifier> _parameters;
};
