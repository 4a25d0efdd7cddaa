#pragma once
// TupleTycoT<void> (alias `TupleTyco`): the type constructors of tuples. The
// unit tuple "()" is a singleton; instantiating a tuple tyco with a type
// appends one element (NonUnitBody), memoised per element type, so
// (Integer, Boolean) is the unit tuple instantiated with Integer, then with
// Boolean, and equal tuples are shared. A tuple value carries its tuple tyco
// as its type and a List of its element values.
#include "config/tyco.h"
#include "foundation/hash_table.h"

template <class T> class TupleTycoT;
using TupleTyco = TupleTycoT<void>;

template <> class TupleTycoT<void> : public Tyco
{
public:
    class Body : public Tyco::Body
    {
    public:
        String toString() const override;
        Kind kind() const override { return VariadicTemplateKind(); }

        // An element type appended; an argument that is not a type fails
        // with "Cannot use ... to instantiate Tuple because it requires a
        // type".
        Tyco instantiate(const Tyco& element) const;
        // The element texts joined by ", "; `separator` says whether an
        // element has been written.
        virtual String elementsText(bool& separator) const = 0;
        // The tuple without its last element (null for the unit tuple), and
        // that element.
        virtual const Body* parent() const = 0;
        virtual Tyco lastElement() const = 0;

    private:
        mutable HashTable<Tyco, Tyco> _memo;
    };

    TupleTycoT() = default;
    TupleTycoT(Body* body) : Tyco(body) {}
    static TupleTyco of(const Tyco& tyco) { return TupleTyco(tyco.as<Body>()); }
    static TupleTyco unit();

    Body* body() const { return to<Body>(); }
    TupleTyco instantiate(const Tyco& element) const { return of(body()->instantiate(element)); }
};
