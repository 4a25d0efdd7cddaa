#pragma once
// What the built-in functions share: the bodies that hold a built-in's
// identifier and parameter types, the singleton that each built-in class
// hands out, argument access, and 32-bit integer helpers that wrap instead
// of overflowing (shift counts and the powers of two of shifts take the
// count's low five bits).
#include "config/builtin_functions.h"
#include "config/function.h"

#include <cstdint>

// A built-in Function: its identifier and its signature, the Function
// template applied to the result type and then to each parameter type.
class BuiltInFunctionBody : public Function::Body
{
public:
    BuiltInFunctionBody(const Identifier& name, const Tyco& result, const Tyco& parameter);
    BuiltInFunctionBody(const Identifier& name, const Tyco& result, const Tyco& first, const Tyco& second);

    // Built on each call; instantiation memoises, so the same signature
    // object comes back every time.
    FunctionType signature() const override;
    Identifier name() const override { return _name; }

private:
    Identifier _name;
    Tyco _result;
    Tyco _first;
    Tyco _second; // null for one parameter
};

// A built-in that matches its own arguments; its parameter types serve only
// overload comparison and may be type constructors that are not types.
class BuiltInFuncoBody : public Funco::Body
{
public:
    BuiltInFuncoBody(const Identifier& name, const Tyco& first, const Tyco& second);

    Identifier name() const override { return _name; }
    List<Tyco> parameterTypes() const override;

private:
    Identifier _name;
    Tyco _first;
    Tyco _second;
};

// The one body of built-in class B's singleton.
template <class B> const Funco& builtInSingleton()
{
    static const Funco single(new B());
    return single;
}

namespace builtin {

// The name of the operator written `symbol`, as the built-ins register it.
Identifier op(const char* symbol);
const Value& first(const List<Value>& arguments);
const Value& second(const List<Value>& arguments);
// The two argument types of a two-argument call, or false for another count.
bool twoTypes(const List<Tyco>& types, Tyco& a, Tyco& b);

int wrapAdd(int a, int b);
int wrapSubtract(int a, int b);
int wrapMultiply(int a, int b);
int wrapNegate(int a);
// a shifted left by the low five bits of k, in 32 bits.
int shiftLeft(int a, int k);
// 1 shifted left by the low five bits of k (2^31 is the most negative value).
int powerOfTwo(int k);

} // namespace builtin

// Defines built-in class C as a Function named by `name` with the result
// and parameter types given, computing compute(arguments...).
#define BUILT_IN_UNARY(C, name, Result, P, compute)                                                                    \
    class C::Body : public BuiltInFunctionBody                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        Body() : BuiltInFunctionBody(name, Result(), P()) {}                                                           \
        Value evaluate(const List<Value>& arguments, const Span&) const override                                       \
        {                                                                                                              \
            return compute(builtin::first(arguments));                                                                 \
        }                                                                                                              \
    };                                                                                                                 \
    C::C() : Funco(builtInSingleton<Body>()) {}

#define BUILT_IN_BINARY(C, name, Result, P1, P2, compute)                                                              \
    class C::Body : public BuiltInFunctionBody                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        Body() : BuiltInFunctionBody(name, Result(), P1(), P2()) {}                                                    \
        Value evaluate(const List<Value>& arguments, const Span&) const override                                       \
        {                                                                                                              \
            return compute(builtin::first(arguments), builtin::second(arguments));                                     \
        }                                                                                                              \
    };                                                                                                                 \
    C::C() : Funco(builtInSingleton<Body>()) {}

// As BUILT_IN_BINARY, for a computation that can fail at the call's span:
// compute(first, second, span).
#define BUILT_IN_BINARY_AT(C, name, Result, P1, P2, compute)                                                           \
    class C::Body : public BuiltInFunctionBody                                                                         \
    {                                                                                                                  \
    public:                                                                                                            \
        Body() : BuiltInFunctionBody(name, Result(), P1(), P2()) {}                                                    \
        Value evaluate(const List<Value>& arguments, const Span& span) const override                                  \
        {                                                                                                              \
            return compute(builtin::first(arguments), builtin::second(arguments), span);                               \
        }                                                                                                              \
    };                                                                                                                 \
    C::C() : Funco(builtInSingleton<Body>()) {}
