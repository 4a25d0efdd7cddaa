#pragma once
// Templates: type constructors that take type constructors as arguments, one
// at a time. `instantiate` checks the argument's kind against the template's
// kind and memoises its result per argument, so the same argument always
// gives the same object. Applying a non-final argument makes a PartialBody
// (a template waiting for its remaining arguments); the final one completes
// it.
//
//   Array     two types, element then indexer: Array<Integer><Integer> is
//             the array type Integer[Integer]; Array<Integer> is partial.
//   Function  a return type, then any number of parameter types, giving the
//             function signatures of tyco_function.h.
//
// Both are process-wide singletons; their memo tables, and everything they
// have made, live until exit.
#include "config/tyco.h"
#include "foundation/hash_table.h"

template <class T> class TemplateT;
using Template = TemplateT<void>;

template <> class TemplateT<void> : public Tyco
{
public:
    class Body : public Tyco::Body
    {
    public:
        // Kind check, memo table, then applyArgument. A kind that does not
        // fit fails with "Cannot use ... to instantiate ...", raised without
        // a location (the caller knows it).
        Tyco instantiate(const Tyco& argument) const;
        // Makes the result for an argument; `final` when no argument follows.
        virtual Tyco applyArgument(bool final, const Tyco& argument) const = 0;
        // The constructor that a partial application and its last argument
        // make.
        virtual Tyco complete(const Tyco& partial, const Tyco& lastArgument) const = 0;

    private:
        mutable HashTable<Tyco, Tyco> _memo;
    };

    TemplateT() = default;
    TemplateT(Body* body) : Tyco(body) {}
    static Template of(const Tyco& tyco) { return Template(tyco.as<Body>()); }

    Body* body() const { return to<Body>(); }
    Tyco instantiate(const Tyco& argument) const { return body()->instantiate(argument); }
};

// A template with some of its arguments: the root template, the parent (the
// root or the previous partial application) and this step's argument. The
// parent is not owned: it holds this partial in its memo table, and owning
// it back would keep both alive for ever.
class PartialBody : public Template::Body
{
public:
    PartialBody(const Template::Body* root, const Template::Body* parent, const Tyco& argument)
        : _root(root), _parent(parent), _argument(argument)
    {}

    // The root's text with the argument list: Array<Integer>.
    String toString() const override;
    Kind kind() const override;
    Tyco applyArgument(bool final, const Tyco& argument) const override;
    Tyco complete(const Tyco& partial, const Tyco& lastArgument) const override;
    std::uint32_t hash() const override;
    bool equalTo(const Handle::Body* other) const override;

    const Tyco& argument() const { return _argument; }
    String argumentsText() const;

private:
    const Template::Body* _root;
    const Template::Body* _parent;
    Tyco _argument;
};

class ArrayTemplate : public Template
{
public:
    class Body;
    ArrayTemplate();
};

template <class T> class FunctionTemplateT;
template <> class FunctionTemplateT<void> : public Template
{
public:
    class Body;
    FunctionTemplateT();
};
using FunctionTemplate = FunctionTemplateT<void>;

// Reports a call that the design never makes; execution continues.
void failedAssertion(const char* what);
