#pragma once
// Kinds say how many and what sort of arguments a type constructor takes.
//
// A type has the type kind (it takes no arguments). A template that takes a
// type and then yields a constructor of kind K has TemplateKind(type kind, K);
// the variadic kind accepts any number of arguments of any kind (tuples,
// function signatures). Template instantiation asks the template's kind to
// `apply` the argument's kind and refuses the argument when no kind remains.
// Kinds are immutable; the two parameterless ones are process-wide singletons.
#include "foundation/handle.h"
#include "foundation/string.h"

class Kind : public ConstHandle
{
public:
    class Body : public ConstHandle::Body
    {
    public:
        virtual String toString() const = 0;
        // The kind that remains after one argument of kind `argument`, or
        // null when such an argument does not fit.
        virtual Kind apply(const Kind& argument) const = 0;
        // For a template kind, the kind after its first argument; else null.
        virtual Kind rest() const { return Kind(); }
    };

    Kind() = default;
    Kind(const Body* body) : ConstHandle(body) {}

    String toString() const { return body()->toString(); }
    Kind apply(const Kind& argument) const { return body()->apply(argument); }
    Kind rest() const { return body()->rest(); }
    const Body* body() const { return to<Body>(); }
};

// The kind of types: prints as nothing, takes no argument.
class TypeKind : public NamedNullary<Kind, TypeKind>
{
public:
    class Body : public Kind::Body
    {
    public:
        String toString() const override { return String(); }
        Kind apply(const Kind&) const override { return Kind(); }
    };
};

// Any number of arguments of any kind: prints "<...>".
class VariadicTemplateKind : public NamedNullary<Kind, VariadicTemplateKind>
{
public:
    class Body : public Kind::Body
    {
    public:
        String toString() const override { return "<...>"; }
        Kind apply(const Kind&) const override { return VariadicTemplateKind(); }
    };
};

// One argument of a given kind, then the rest kind. Equal when both parts
// are equal.
class TemplateKind : public Kind
{
public:
    class Body : public Kind::Body
    {
    public:
        Body(const Kind& argument, const Kind& rest) : _argument(argument), _rest(rest) {}
        String toString() const override;
        Kind apply(const Kind& argument) const override;
        Kind rest() const override { return _rest; }
        const Kind& argument() const { return _argument; }
        std::uint32_t hash() const override;
        bool equals(const ConstHandle::Body* other) const override;

    private:
        Kind _argument;
        Kind _rest;
    };

    TemplateKind(const Kind& argument, const Kind& rest) : Kind(new Body(argument, rest)) {}
};
