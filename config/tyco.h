#pragma once
// TycoT<void> (alias `Tyco`): a type constructor of the configuration
// language. Every type is a type constructor of the type kind; templates
// (Array, Function and their partial applications), tuple constructors and
// function signatures are constructors that take further arguments.
//
// Tycos are immutable bodies behind handles. Parameterless ones are
// process-wide singletons; compound ones are made on demand, and those that
// templates, tuples and signatures build are memoised, so equal arguments
// give the same object. Equality is structural where a class defines it
// (callers test identity first) and the hash agrees with it.
#include "config/kind.h"
#include "foundation/handle.h"
#include "foundation/string.h"

template <class T> class TycoT;
using Tyco = TycoT<void>;
template <class T> class ValueT;
using Value = ValueT<void>;

template <> class TycoT<void> : public Handle
{
public:
    class Body : public Handle::Body
    {
    public:
        // The name used in messages and in type tables.
        virtual String toString() const = 0;
        virtual Kind kind() const = 0;
    };

    TycoT() = default;
    TycoT(Body* body) : Handle(body) {}

    String toString() const { return body()->toString(); }
    Kind kind() const { return body()->kind(); }
    Body* body() const { return to<Body>(); }

    // The full conversion test of a target, here this tyco, for a source
    // type, and the conversion itself (only after the test said yes). A
    // refusal's reason is left in `reason`. Tuple targets have no target-side
    // operations; everything else goes through the target's and the
    // source's conversion operations.
    bool convertibleFrom(const Tyco& source, String& reason) const;
    bool convertibleFrom(const Tyco& source) const;
    Value convert(const Value& value) const;
};

// The single shared body of a parameterless class B, reached through a
// handle of class H: created on first use, released at exit.
template <class H, class B> const H& singletonOf()
{
    static const H single(new B());
    return single;
}
