#pragma once
// A resolved name's way to its storage. The only form is HereBody: the name
// is a member of the structure the expression is evaluated against, and
// fetching it gives an lvalue into that structure.
#include "foundation/handle.h"

template <class T> class IdentifierT;
template <class T> class ValueT;
template <class T> class StructureT;
template <class T> class TycoT;

template <class T> class ResolutionPathT;
using ResolutionPath = ResolutionPathT<void>;

template <> class ResolutionPathT<void> : public ConstHandle
{
public:
    class Body : public ConstHandle::Body
    {
    public:
        // The value that the identifier denotes in the structure; declared
        // is the member's declared type, used while it holds no value.
        virtual ValueT<void> fetch(const IdentifierT<void>& identifier, StructureT<void>& structure,
                                   const TycoT<void>& declared) const = 0;
    };
    class HereBody;

    ResolutionPathT() = default;
    ResolutionPathT(const Body* body) : ConstHandle(body) {}
    static ResolutionPathT here();

    ValueT<void> fetch(const IdentifierT<void>& identifier, StructureT<void>& structure,
                       const TycoT<void>& declared) const;
};
