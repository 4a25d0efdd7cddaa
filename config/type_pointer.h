#pragma once
// PointerTypeT<void> (alias `PointerType`): pointers, printed T* (the
// pointer suffix of type specifiers). Equal when the referents are equal.
#include "config/type.h"

template <class T> class PointerTypeT;
using PointerType = PointerTypeT<void>;

template <> class PointerTypeT<void> : public Type
{
public:
    class Body;
    PointerTypeT() = default;
    // A new pointer type to `referent`. (Given a PointerType handle, the
    // constructor copies it; `make` always wraps.)
    explicit PointerTypeT(const Tyco& referent);
    static PointerType make(const Tyco& referent);
    static PointerType of(const Tyco& tyco);

    Tyco referent() const;

private:
    explicit PointerTypeT(Body* body);
};
