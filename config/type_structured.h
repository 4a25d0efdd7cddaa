#pragma once
// StructuredTypeT<void> (alias `StructuredType`): the type of values made of
// members: the objects that configuration files create and the values of
// structured literals ({1, 2} is a value of a nameless structured type with
// two positional members). Members are kept in declaration order, each with
// a name (empty for a positional member), a type and a default value (the
// empty value when it has none).
//
// A structured value's payload is its member table: named members under
// their name, positional ones under the decimal text of their position
// (counting all members from 0). A structured value converts, member by
// member, to other structured types, to arrays and to tuples; the rules and
// the refusal texts are in canConvertTo.
#include "config/type.h"
#include "config/value.h"
#include "foundation/array.h"
#include "foundation/hash_table.h"
#include "foundation/list.h"

template <class T> class StructuredTypeT;
using StructuredType = StructuredTypeT<void>;

template <> class StructuredTypeT<void> : public Type
{
public:
    struct Member
    {
        Member() = default;
        Member(const String& name, const Tyco& type, const Value& defaultValue = Value())
            : name(name), type(type), defaultValue(defaultValue)
        {}
        String name; // empty for a positional member
        Tyco type;
        Value defaultValue; // empty when the member has no default
    };

    class Body;

    StructuredTypeT() = default;
    // A type with that name (may be empty) and those members, in order. In
    // the member index a later member replaces an earlier one of the same
    // name.
    StructuredTypeT(const String& name, const List<Member>& members);
    static StructuredType of(const Tyco& tyco);
    // The type of the empty structured value: no name, no members.
    static StructuredType empty();

    int memberCount() const;
    const Member& member(int i) const;
    // The position of the named member, or -1.
    int memberIndex(const Identifier& name) const;
    // The key of member i in a member table: its name, or for a positional
    // member the decimal text of i.
    Identifier memberKey(int i) const;

    Value wrapPayload(const Handle& payload, const Span& span) const;
    Handle unwrapPayload(const Value& value) const;
    // A value of this type from member values in declaration order; members
    // beyond the given values get their defaults.
    Value constructValue(const List<Value>& memberValues, const Span& span) const;

    // The value of a structured literal: positional members holding the
    // given values, of a nameless type with one member per value. Without
    // values it is the empty structured value.
    static Value literal(const List<Value>& elements, const Span& span = Span());

private:
    explicit StructuredTypeT(Body* body);
};
