#pragma once
// StructureT<void> (alias `Structure`): an object holding named values, the
// target of lvalues. The configuration file object implements it; reading
// and writing through an lvalue are these two calls.
#include "config/value.h"

template <class T> class StructureT;
using Structure = StructureT<void>;

template <> class StructureT<void>
{
public:
    virtual ~StructureT() = default;
    // The stored value, or the empty value when there is none.
    virtual Value getValue(const Identifier& member) const = 0;
    // Replaces the stored value or adds the member.
    virtual void setValue(const Identifier& member, const Value& value) = 0;
};
