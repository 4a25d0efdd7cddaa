#pragma once
// TypeT<void> (alias `Type`): a type constructor of the type kind, the type
// of values. A type answers questions about its values: its members (only
// structured types have them), its default value, its canonical form
// (`simplify`), its raw-storage layout and text, and its side of conversions.
// The full conversion rule (Tyco::convertibleFrom and Tyco::convert) combines
// the target's `canConvertFrom`/`convertFrom` with the source's
// `canConvertTo`/`convertTo`.
#include "config/tyco.h"

template <class T> class IdentifierT;
using Identifier = IdentifierT<void>;

template <class T> class TypeT;
using Type = TypeT<void>;

template <> class TypeT<void> : public Tyco
{
public:
    class Body : public Tyco::Body
    {
    public:
        Kind kind() const final { return TypeKind(); }

        // The type of the named member, or null (only structured types
        // have members).
        virtual Tyco memberType(const Identifier& member) const;
        // Text of a value held in raw storage, laid out to fit `width`
        // columns starting at `column`; multi-line forms indent by `indent`,
        // nested ones by a further `indentStep`.
        virtual String valueToText(const void* raw, int width, int column, int indent, int indentStep) const;
        // Writes a value into raw storage of rawSize() bytes.
        virtual void storeRaw(const Value& value, void* raw) const;
        virtual int rawSize() const { return 0; }
        // The default value, or the empty value when the type has none.
        virtual Value defaultValue() const;
        virtual Value valueFromRaw(const void* raw) const;
        // The canonical form of a value of this type.
        virtual Value simplify(const Value& value) const;
        // Target side: whether values of `source` convert to this type.
        virtual bool canConvertFrom(const Tyco& source, String& reason) const;
        // Source side: whether values of this type convert to `target`.
        virtual bool canConvertTo(const Tyco& target, String& reason) const;
        virtual Value convertFrom(const Value& value) const;
        virtual Value convertTo(const Tyco& target, const Value& value) const;
    };

    TypeT() = default;
    TypeT(Body* body) : Tyco(body) {}
    // The tyco as a type, or null when it is not one.
    static Type of(const Tyco& tyco) { return Type(tyco.as<Body>()); }

    Body* body() const { return to<Body>(); }

    Tyco memberType(const Identifier& member) const;
    String valueToText(const void* raw, int width, int column, int indent, int indentStep) const
    {
        return body()->valueToText(raw, width, column, indent, indentStep);
    }
    void storeRaw(const Value& value, void* raw) const { body()->storeRaw(value, raw); }
    int rawSize() const { return body()->rawSize(); }
    Value defaultValue() const;
    Value valueFromRaw(const void* raw) const;
    Value simplify(const Value& value) const;
};
