/*
 * Holds the members of structured types and converts their values to other structured types,
 * arrays and tuples. Checking and converting are separate steps: canConvertTo looks at types alone
 * and words the refusal, while convertTo assumes an accepted pair and indexes target members
 * without testing again. The two sides must therefore pair members in the same way, and a change
 * to one needs the matching change in the other. Child values go through Value::convertedTo, so
 * nested structures repeat the same process level by level.
 */
#include "config/type_structured.h"

#include "config/identifier.h"
#include "config/tyco_tuple.h"
#include "config/type_array.h"
#include "config/type_hash.h"

#include <vector>

namespace {

// With no reason the result is empty, so a message built with it ends cleanly instead of with a
// dangling colon.
String reasonSuffix(const String& reason) { return reason.empty() ? String() : ": " + reason; }

// Tables are written and read through this one spelling of a position; a second way of forming the
// key would make lookups miss.
Identifier positionKey(int i) { return Identifier(String(decimal(i))); }

// The first positional (nameless) member in [from, end), or end.
const StructuredType::Member* nextPositional(const StructuredType::Member* from, const StructuredType::Member* end)
{
    while (from != end && !from->name.empty())
        ++from;
    return from;
}

} // namespace

// No method changes the members after the constructor has run, so positions, keys and the hash
// stay fixed for the life of the body.
class StructuredTypeT<void>::Body : public Type::Body
{
public:
    Body(const String& name, const List<Member>& members) : _name(name), _members(members.count())
    {
        int i = 0;
        for (const Member& member : members) {
            _members[i] = member;
            _index.obtain(Identifier(member.name)) = i;
            ++i;
        }
    }

    String toString() const override { return _name; }

    int count() const { return _members.count(); }
    const Member& member(int i) const { return _members[i]; }
    int find(const Identifier& name) const
    {
        const auto* entry = _index.find(name);
        return entry == nullptr ? -1 : entry->value;
    }
    // Positions count named members too: for members a, nameless, b, nameless the keys are a, 1,
    // b, 3.
    Identifier key(int i) const { return _members[i].name.empty() ? positionKey(i) : Identifier(_members[i].name); }

    Tyco memberType(const Identifier& name) const override
    {
        const int i = find(name);
        return i < 0 ? Tyco() : _members[i].type;
    }

    // Builds the table under the same keys that conversions read. A member without a default still
    // gets an entry, holding the empty value.
    Value defaultValue() const override
    {
        Value::MemberTable table;
        for (int i = 0; i < count(); ++i)
            table.obtain(key(i)) = _members[i].defaultValue;
        return Value(self(), table);
    }

    bool canConvertTo(const Tyco& target, String& reason) const override;
    Value convertTo(const Tyco& target, const Value& value) const override;

    // Default values are left out although equalTo compares them. Equal types still hash alike;
    // types that differ just in a default share a hash and are told apart by equalTo.
    std::uint32_t hash() const override
    {
        std::uint32_t h = fnv::addWord(fnv::addWord(fnv::basis, classCodeOf(this)), _name.hash());
        for (const Member& member : _members)
            h = fnv::addWord(fnv::addWord(h, member.name.hash()), member.type.hash());
        return h;
    }

    // Order matters: the same members declared in another order make a different type. The count
    // is compared before the loop, which indexes both member arrays with one i.
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const Body*>(other);
        if (o == nullptr || !(o->_name == _name) || o->count() != count())
            return false;
        for (int i = 0; i < count(); ++i) {
            const Member& a = _members[i];
            const Member& b = o->_members[i];
            if (!(a.name == b.name) || !(a.type == b.type) || !(a.defaultValue == b.defaultValue))
                return false;
        }
        return true;
    }

    // The handle constructor takes a non-const body, hence the cast; const methods need it to give
    // the values they build this type.
    StructuredType self() const { return StructuredType(const_cast<Body*>(this)); }

private:
    bool canConvertToStructured(const Body& target, String& reason) const;
    bool canConvertToArray(const ArrayType& target, String& reason) const;
    bool canConvertToTuple(const TupleTyco& target, String& reason) const;
    // These three need a target that the matching canConvertTo check has accepted; they have no
    // way to report a refusal of their own.
    Value convertToStructured(const Body& target, const Value& value) const;
    Value convertToArray(const ArrayType& target, const Value& value) const;
    Value convertToTuple(const TupleTyco& target, const Value& value) const;

    // Whether target member t accepts source member s; the reason names
    // the child member.
    static bool childConverts(const Tyco& targetType, const Tyco& sourceType, const String& childName, String& reason);

    String _name;
    Array<Member> _members;
    HashTable<Identifier, int> _index;
};

// Reasons nest as the check descends, giving text such as "Cannot convert child member a: Cannot
// convert child member 0". On success the caller's reason is left untouched.
bool StructuredType::Body::childConverts(const Tyco& targetType, const Tyco& sourceType, const String& childName,
                                         String& reason)
{
    String childReason;
    if (targetType.convertibleFrom(sourceType, childReason))
        return true;
    reason = "Cannot convert child member " + childName + reasonSuffix(childReason);
    return false;
}

bool StructuredType::Body::canConvertTo(const Tyco& target, String& reason) const
{
    if (const auto* structured = target.as<Body>())
        return canConvertToStructured(*structured, reason);
    if (const ArrayType array = ArrayType::of(target); array.valid())
        return canConvertToArray(array, reason);
    if (const TupleTyco tuple = TupleTyco::of(target); tuple.valid())
        return canConvertToTuple(tuple, reason);
    // Any other kind of target is refused with reason left as it came; when that is empty,
    // Value::tryConvert ends its message with a full stop.
    return false;
}

// Named members go to the target members of their name; positional ones
// fill the remaining target members left to right; what is left needs
// defaults.
bool StructuredType::Body::canConvertToStructured(const Body& target, String& reason) const
{
    std::vector<bool> assigned(static_cast<std::size_t>(target.count()), false);
    for (const Member& source : _members) {
        if (source.name.empty())
            continue;
        // A named member has to find its own name; it does not fall back to a free position as a
        // nameless one would.
        const int t = target.find(Identifier(source.name));
        if (t < 0) {
            reason = "The target type has no member named " + source.name;
            return false;
        }
        // The index yields one position per name, so a second source member of the same name
        // arrives at a slot already taken.
        if (assigned[t]) {
            reason = "The source type has more than one member named " + source.name;
            return false;
        }
        if (!childConverts(target.member(t).type, source.type, source.name, reason))
            return false;
        assigned[t] = true;
    }
    // Each target member still free takes the next positional member, or
    // else needs its default. Walking the target members (not the source
    // ones) keeps every index in range by construction.
    const Member* const sourceEnd = _members.end();
    // This starts after all named members have claimed their slots, even those declared later.
    // With source members nameless, x, nameless and target members x, y, z, x takes slot 0, then
    // the nameless ones take y and z.
    const Member* next = nextPositional(_members.begin(), sourceEnd);
    for (int t = 0; t < target.count(); ++t) {
        if (assigned[t])
            continue;
        const Member& member = target.member(t);
        // A waiting positional member goes before the default, so defaults are used just for slots
        // left when the positional members run out.
        if (next != sourceEnd) {
            if (!childConverts(member.type, next->type, member.name, reason))
                return false;
            next = nextPositional(next + 1, sourceEnd);
        } else if (!member.defaultValue.valid()) {
            reason = "No default value is available for target type member " + member.name;
            return false;
        }
    }
    // Positional members left over have no slot: two of them against a target with one member
    // leave next on the second, and the conversion is refused.
    if (next != sourceEnd) {
        reason = "The source type has too many members";
        return false;
    }
    return true;
}

bool StructuredType::Body::canConvertToArray(const ArrayType& target, String& reason) const
{
    // A bound limits the count from above only. With bound 3, four members are refused, while two
    // are accepted and convertToArray supplies the third element. An indexer that is not a
    // LessThanType sets no limit here.
    const LessThanType bounded = LessThanType::of(target.indexer());
    if (bounded.valid() && bounded.bound() < count()) {
        reason = "The source type has too many members";
        return false;
    }
    for (int i = 0; i < count(); ++i) {
        if (!_members[i].name.empty()) {
            reason = "Array cannot be initialized with a structured value containing named members";
            return false;
        }
        if (!childConverts(target.element(), _members[i].type, String(decimal(i)), reason))
            return false;
    }
    return true;
}

// Members pair with tuple elements from the last to the first. A value with
// fewer members than the tuple has elements is refused too: the converted
// tuple would lack its leading elements.
bool StructuredType::Body::canConvertToTuple(const TupleTyco& target, String& reason) const
{
    // The tuple type is a chain that gives its last element first and ends in a body without a
    // parent, which stands for no elements. That is why members are walked backwards.
    const TupleTyco::Body* tuple = target.body();
    for (int i = count() - 1; i >= 0; --i) {
        if (!_members[i].name.empty()) {
            reason = "Tuple cannot be initialized with a structured value containing named members";
            return false;
        }
        if (tuple->parent() == nullptr) {
            reason = "Tuple type does not have enough members to be initialized with this structured value.";
            return false;
        }
        if (!childConverts(tuple->lastElement(), _members[i].type, String(decimal(i)), reason))
            return false;
        tuple = tuple->parent();
    }
    // Anything left in the chain is an element without a member: two members against three
    // elements stop one step before the end.
    if (tuple->parent() != nullptr) {
        reason = "Structured value does not have enough members to initialize this tuple type.";
        return false;
    }
    return true;
}

// Tests the kinds of target in the same order as canConvertTo, so each accepted target reaches the
// conversion that belongs to its check.
Value StructuredType::Body::convertTo(const Tyco& target, const Value& value) const
{
    if (const auto* structured = target.as<Body>())
        return convertToStructured(*structured, value);
    if (const ArrayType array = ArrayType::of(target); array.valid())
        return convertToArray(array, value);
    if (const TupleTyco tuple = TupleTyco::of(target); tuple.valid())
        return convertToTuple(tuple, value);
    return Value();
}

namespace {

// The member of a source value's table, or the empty value when the value
// has no table (the empty structured value) or no such entry.
Value sourceMember(const Value::MemberTable& table, const Identifier& key)
{
    const auto* entry = table.find(key);
    return entry == nullptr ? Value() : entry->value;
}

} // namespace

Value StructuredType::Body::convertToStructured(const Body& target, const Value& value) const
{
    const Value::MemberTable source = value.members();
    Value::MemberTable result;
    std::vector<bool> assigned(static_cast<std::size_t>(target.count()), false);
    for (const Member& member : _members) {
        if (member.name.empty())
            continue;
        const Identifier name(member.name);
        // The check has already found each name in the target, so t is not -1 here and can be used
        // as an index.
        const int t = target.find(name);
        result.obtain(name) = sourceMember(source, name).convertedTo(target.member(t).type);
        assigned[t] = true;
    }
    // The cursor moves only forward over the target, passing slots taken by name. It stays in
    // range because the check found a slot for each positional member.
    int cursor = 0;
    for (int i = 0; i < count(); ++i) {
        if (!_members[i].name.empty())
            continue;
        while (cursor < target.count() && assigned[cursor])
            ++cursor;
        // The key changes with the slot: a value read under its source position is stored under
        // the target member's own key. In the x, y, z case above, source key 2 becomes z.
        result.obtain(target.key(cursor)) =
            sourceMember(source, positionKey(i)).convertedTo(target.member(cursor).type);
        assigned[cursor] = true;
        ++cursor;
    }
    // Slots before the cursor are all filled, so the search for defaults can start there. With no
    // positional members the cursor is still 0 and the whole target is scanned.
    for (int t = cursor; t < target.count(); ++t) {
        if (!assigned[t])
            result.obtain(target.key(t)) = target.member(t).defaultValue;
    }
    return Value(target.self(), result, value.span());
}

Value StructuredType::Body::convertToArray(const ArrayType& target, const Value& value) const
{
    const Value::MemberTable source = value.members();
    const Type element = target.element();
    List<Value> elements;
    int i = 0;
    // The check refused named members, so the table's keys run from 0 without gaps and its count
    // can drive the loop.
    for (; i < source.count(); ++i)
        elements.add(sourceMember(source, positionKey(i)).convertedTo(element));
    // i carries on from the last converted element: two values for a bound of 4 are followed by
    // two element defaults. An array without such a bound gets just the given values.
    if (const LessThanType bounded = LessThanType::of(target.indexer()); bounded.valid()) {
        for (; i < bounded.bound(); ++i)
            elements.add(element.defaultValue());
    }
    return Value(target, elements, value.span());
}

Value StructuredType::Body::convertToTuple(const TupleTyco& target, const Value& value) const
{
    const Value::MemberTable source = value.members();
    // The chain yields elements last to first, so they are collected in that order and turned
    // round below to match the tuple.
    std::vector<Value> reversed;
    const TupleTyco::Body* tuple = target.body();
    for (int i = count() - 1; i >= 0; --i) {
        reversed.push_back(sourceMember(source, positionKey(i)).convertedTo(tuple->lastElement()));
        tuple = tuple->parent();
    }
    List<Value> elements;
    for (auto it = reversed.rbegin(); it != reversed.rend(); ++it)
        elements.add(*it);
    return Value(target, elements, value.span());
}

StructuredType::StructuredTypeT(const String& name, const List<Member>& members) : Type(new Body(name, members)) {}
StructuredType::StructuredTypeT(Body* body) : Type(body) {}

StructuredType StructuredType::of(const Tyco& tyco) { return StructuredType(tyco.as<Body>()); }

StructuredType StructuredType::empty()
{
    static const StructuredType single{String(), List<Member>()};
    return single;
}

int StructuredType::memberCount() const { return to<Body>()->count(); }
const StructuredType::Member& StructuredType::member(int i) const { return to<Body>()->member(i); }
int StructuredType::memberIndex(const Identifier& name) const { return to<Body>()->find(name); }
Identifier StructuredType::memberKey(int i) const { return to<Body>()->key(i); }

Value StructuredType::wrapPayload(const Handle& payload, const Span& span) const { return Value(*this, payload, span); }

Handle StructuredType::unwrapPayload(const Value& value) const { return value.payload(); }

// Values are stored as given, without conversion to the member types, so the caller must supply
// values that already fit. With three members and two values, member 2 gets its default; values
// past the last member are not used.
Value StructuredType::constructValue(const List<Value>& memberValues, const Span& span) const
{
    Value::MemberTable table;
    int i = 0;
    for (const Value& value : memberValues) {
        if (i == memberCount())
            break;
        table.obtain(memberKey(i)) = value;
        ++i;
    }
    for (; i < memberCount(); ++i)
        table.obtain(memberKey(i)) = member(i).defaultValue;
    return Value(*this, table, span);
}

Value StructuredType::literal(const List<Value>& elements, const Span& span)
{
    // Reuses the shared empty value, which has no payload, so the literal compares equal to it;
    // just the span is its own.
    if (elements.empty())
        return emptyStructureValue().withSpan(span);
    List<Member> members;
    Value::MemberTable table;
    int i = 0;
    for (const Value& element : elements) {
        // The type is built from the elements themselves, so the literal fits it exactly;
        // converting to a declared type is a later step.
        members.add(Member(String(), element.type()));
        table.obtain(positionKey(i)) = element;
        ++i;
    }
    return Value(StructuredType(String(), members), table, span);
}
