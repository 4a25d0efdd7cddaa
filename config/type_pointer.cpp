/*
 * Builds pointer types that compare by structure: each construction allocates a new body, but hash
 * and equalTo both follow the referent, so two separately made Integer* types are equal and hash
 * alike.
 */
#include "config/type_pointer.h"

#include "config/type_hash.h"

class PointerTypeT<void>::Body : public Type::Body
{
public:
    explicit Body(const Tyco& referent) : _referent(referent) {}
    String toString() const override { return _referent.toString() + "*"; }
    const Tyco& referent() const { return _referent; }

    std::uint32_t hash() const override { return typeHashOf(this, {_referent.hash()}); }
    bool equalTo(const Handle::Body* other) const override
    {
        // The cast yields null for another kind of type and for a null argument, so both compare
        // unequal.
        const auto* o = dynamic_cast<const Body*>(other);
        return o != nullptr && o->_referent == _referent;
    }

private:
    Tyco _referent;
};

PointerType::PointerTypeT(const Tyco& referent) : Type(new Body(referent)) {}
PointerType PointerType::make(const Tyco& referent) { return PointerType(new Body(referent)); }
PointerType::PointerTypeT(Body* body) : Type(body) {}
PointerType PointerType::of(const Tyco& tyco) { return PointerType(tyco.as<Body>()); }
Tyco PointerType::referent() const { return to<Body>()->referent(); }
