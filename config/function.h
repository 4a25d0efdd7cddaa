#pragma once
// FuncoT<void> (alias `Funco`): anything callable in the configuration
// language. Functions are registered under an identifier (a name such as
// "floor" or an operator such as "operator+"); several may share one, and a
// call picks one by overload resolution on its argument types
// (function_overload.h).
//
// A `Function` has a fixed signature (a FunctionType): it accepts argument
// types that convert to its parameters, and its arguments arrive already
// converted to them. Other Funcos (the quantity arithmetic and array
// indexing) decide acceptance themselves, may list type constructors that
// are not types among their parameters (ConcreteTyco, the Array template),
// and receive their arguments unconverted.
//
// An OverloadSet is the payload of a function value: candidates and the
// identifier used in messages, resolved when the value is called.
#include "config/identifier.h"
#include "config/tyco.h"
#include "config/tyco_function.h"
#include "config/value.h"
#include "foundation/list.h"

template <class T> class FuncoT;
using Funco = FuncoT<void>;

template <> class FuncoT<void> : public Handle
{
public:
    class Body : public Handle::Body
    {
    public:
        // The function's type constructor; by default the function-value
        // type "@FunctionConstructor".
        virtual Tyco type() const;
        // The result for the arguments, in order; `span` is the call's.
        virtual Value evaluate(const List<Value>& arguments, const Span& span) const = 0;
        // The identifier the function is registered under.
        virtual Identifier name() const = 0;
        virtual bool acceptsArguments(const List<Tyco>& argumentTypes) const = 0;
        // 1: this is narrower in some parameter; 2: the other is; 0 equally
        // specific, 3 incomparable.
        virtual int compareSpecificity(const Funco& other) const;
        virtual List<Tyco> parameterTypes() const = 0;
        // The text of `type`: a signature such as Rational(Integer, Integer).
        virtual String signatureText() const;
    };

    FuncoT() = default;
    FuncoT(Body* body) : Handle(body) {}

    Body* body() const { return to<Body>(); }
    Tyco type() const { return body()->type(); }
    Value evaluate(const List<Value>& arguments, const Span& span) const { return body()->evaluate(arguments, span); }
    Identifier name() const { return body()->name(); }
    bool acceptsArguments(const List<Tyco>& argumentTypes) const { return body()->acceptsArguments(argumentTypes); }
    int compareSpecificity(const Funco& other) const { return body()->compareSpecificity(other); }
    List<Tyco> parameterTypes() const { return body()->parameterTypes(); }
    String signatureText() const { return body()->signatureText(); }
};

class Function : public Funco
{
public:
    class Body : public Funco::Body
    {
    public:
        Tyco type() const final { return signature(); }
        virtual FunctionType signature() const = 0;
        bool acceptsArguments(const List<Tyco>& argumentTypes) const override
        {
            return signature().acceptsArguments(argumentTypes);
        }
        List<Tyco> parameterTypes() const override { return signature().parameterTypes(); }
    };

    Function() = default;
    Function(Body* body) : Funco(body) {}
    static Function of(const Funco& funco) { return Function(funco.as<Body>()); }
};

class OverloadSet : public Handle
{
public:
    class Body : public Handle::Body
    {
    public:
        Body(const List<Funco>& candidates, const Identifier& name) : _candidates(candidates), _name(name) {}
        const List<Funco>& candidates() const { return _candidates; }
        const Identifier& name() const { return _name; }

    private:
        List<Funco> _candidates;
        Identifier _name;
    };

    OverloadSet() = default;
    OverloadSet(const List<Funco>& candidates, const Identifier& name) : Handle(new Body(candidates, name)) {}
    static OverloadSet of(const Handle& payload);

    const List<Funco>& candidates() const { return to<Body>()->candidates(); }
    const Identifier& name() const { return to<Body>()->name(); }

private:
    explicit OverloadSet(Body* body) : Handle(body) {}
};
