#pragma once
// LValueTypeT<void> (alias `LValueType`): the type of expressions that
// denote storage (names, members), printed LValue<T>. Reading the value of
// such an expression goes through Value::rValue. There is no lvalue of an
// lvalue: making one of an lvalue type gives that type back. Each one made
// is a new object, equal only to itself.
#include "config/type.h"

template <class T> class LValueTypeT;
using LValueType = LValueTypeT<void>;

template <> class LValueTypeT<void> : public Type
{
public:
    class Body;
    LValueTypeT() = default;
    // The lvalue type of `referent` (itself when it is an lvalue type).
    static LValueType make(const Tyco& referent);
    static LValueType of(const Tyco& tyco);

    Tyco referent() const;

private:
    explicit LValueTypeT(Body* body);
};
