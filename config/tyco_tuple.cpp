/*
 * Builds tuple types as a chain in which each tuple points at the one without its last element,
 * down to the unit tuple. Text, hash and equality recurse along that chain, while instantiate
 * extends it by one element. The memo table of each tuple holds its extensions, so the raw parent
 * pointers stay valid while the chain hangs from the unit singleton.
 */
#include "config/tyco_tuple.h"

#include "config/type_hash.h"
#include "foundation/exception.h"

namespace {

class UnitBody : public TupleTyco::Body
{
public:
    String elementsText(bool&) const override { return String(); }
    const TupleTyco::Body* parent() const override { return nullptr; }
    Tyco lastElement() const override { return Tyco(); }
};

// The parent is not owned: it holds this tuple in its memo table.
class NonUnitBody : public TupleTyco::Body
{
public:
    NonUnitBody(const TupleTyco::Body* parent, const Tyco& element) : _parent(parent), _element(element) {}

    String elementsText(bool& separator) const override
    {
        // For (Integer, Boolean) the unit tuple gives empty text and leaves separator false,
        // Integer is written without a comma and sets it, and Boolean then puts the comma before
        // itself.
        String text = _parent->elementsText(separator);
        if (separator)
            text += ", ";
        separator = true;
        return text + _element.toString();
    }
    const TupleTyco::Body* parent() const override { return _parent; }
    Tyco lastElement() const override { return _element; }

    std::uint32_t hash() const override
    {
        return typeHashOf(this, {Tyco(const_cast<TupleTyco::Body*>(_parent)).hash(), _element.hash()});
    }
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const NonUnitBody*>(other);
        if (o == nullptr || !(o->_element == _element))
            return false;
        // Parents are compared as tycos rather than by address, and only once the last elements
        // agree.
        return Tyco(const_cast<TupleTyco::Body*>(o->_parent)) == Tyco(const_cast<TupleTyco::Body*>(_parent));
    }

private:
    const TupleTyco::Body* _parent;
    Tyco _element;
};

} // namespace

String TupleTyco::Body::toString() const
{
    bool separator = false;
    return "(" + elementsText(separator) + ")";
}

Tyco TupleTyco::Body::instantiate(const Tyco& element) const
{
    if (auto* entry = _memo.find(element))
        return entry->value;
    const Kind kind = element.kind();
    if (!(kind == TypeKind())) {
        throw Exception("Cannot use " + abbreviated(element.toString()) + " (kind "
                        + (kind.valid() ? kind.toString() : String())
                        + ") to instantiate Tuple because it requires a type");
    }
    const Tyco result(new NonUnitBody(this, element));
    // Entered only after the kind check, so a rejected element leaves nothing behind.
    _memo.obtain(element) = result;
    return result;
}

TupleTyco TupleTyco::unit() { return singletonOf<TupleTyco, UnitBody>(); }
