#pragma once
// FunctionTypeT<void> (alias `FunctionType`): function signatures, the types
// of `Function`s. A signature is built from the Function template: the
// return type gives the signature without parameters (NullaryBody), and each
// instantiation with a parameter type appends one parameter (ArgumentBody),
// memoised per parameter so that equal signatures are shared. The text reads
// like a declaration without names: Rational(Integer, Integer).
//
// The signature checks a call's argument types parameter by parameter (each
// argument must convert to its parameter) and lists its parameter types for
// overload comparison.
#include "config/tyco.h"
#include "foundation/hash_table.h"
#include "foundation/list.h"

template <class T> class FunctionTypeT;
using FunctionType = FunctionTypeT<void>;

template <> class FunctionTypeT<void> : public Tyco
{
public:
    using Cursor = List<Tyco>::Iterator;

    class Body : public Tyco::Body
    {
    public:
        String toString() const override;
        Kind kind() const override { return VariadicTemplateKind(); }

        // A parameter type appended; a parameter that is not a type fails
        // with "Cannot use ... to instantiate Function because it requires a
        // type".
        Tyco instantiate(const Tyco& parameter) const;

        // The text up to the parameters' end; `separator` says whether a
        // parameter has been written.
        virtual String headText(bool& separator) const = 0;
        // Moves the cursor over the arguments this signature's parameters
        // accept, in order; false when one does not convert.
        virtual bool checkArguments(Cursor& cursor, const Cursor& end) const = 0;
        virtual void collectParameterTypes(List<Tyco>& types) const = 0;
        virtual Tyco returnType() const = 0;

    private:
        mutable HashTable<Tyco, Tyco> _memo;
    };

    FunctionTypeT() = default;
    FunctionTypeT(Body* body) : Tyco(body) {}
    static FunctionType of(const Tyco& tyco) { return FunctionType(tyco.as<Body>()); }
    // A new signature with that return type and no parameters, for the
    // Function template's memo table (which every signature hangs from:
    // a signature with parameters refers to its parent without owning it).
    static FunctionType makeNullary(const Tyco& returnType);

    Body* body() const { return to<Body>(); }
    FunctionType instantiate(const Tyco& parameter) const { return of(body()->instantiate(parameter)); }
    // Whether the argument types fit: each converts to its parameter and
    // none is left over.
    bool acceptsArguments(const List<Tyco>& argumentTypes) const;
    List<Tyco> parameterTypes() const;
    Tyco returnType() const { return body()->returnType(); }
};

// Signature builders: the Function template applied to the return type and
// then to each parameter type in order.
FunctionType signature(const Tyco& returnType);
FunctionType signature(const Tyco& returnType, const Tyco& parameter);
FunctionType signature(const Tyco& returnType, const Tyco& first, const Tyco& second);
