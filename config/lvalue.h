#pragma once
// LValueT<void> (alias `LValue`): the payload of a value of type
// LValue<T>, naming storage: a member of a structure. The structure is not
// owned (it outlives every lvalue into it); the identifier is.
#include "config/identifier.h"
#include "config/structure.h"

template <class T> class LValueT;

template <> class LValueT<void>
{
public:
    LValueT(Structure* structure, const Identifier& member) : _structure(structure), _member(member) {}

    Structure* structure() const { return _structure; }
    const Identifier& member() const { return _member; }

    Value get() const { return _structure->getValue(_member); }
    void set(const Value& value) const { _structure->setValue(_member, value); }

    // Same structure object and equal identifiers.
    friend bool operator==(const LValueT& a, const LValueT& b)
    {
        return a._structure == b._structure && a._member == b._member;
    }

private:
    Structure* _structure;
    Identifier _member;
};
