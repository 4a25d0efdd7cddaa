/*
 * Wraps a referent type in a body that prints as LValue<...> and hands the referent back on
 * request.
 */
#include "config/type_lvalue.h"

class LValueTypeT<void>::Body : public Type::Body
{
public:
    explicit Body(const Tyco& referent) : _referent(referent) {}
    String toString() const override { return "LValue<" + _referent.toString() + ">"; }
    const Tyco& referent() const { return _referent; }

private:
    Tyco _referent;
};

LValueType::LValueTypeT(Body* body) : Type(body) {}

LValueType LValueType::make(const Tyco& referent)
{
    if (const LValueType existing = of(referent); existing.valid())
        return existing;
    return LValueType(new Body(referent));
}

// Gives an invalid handle for a type that is not an lvalue type, which is the test make relies on.
LValueType LValueType::of(const Tyco& tyco) { return LValueType(tyco.as<Body>()); }

Tyco LValueType::referent() const { return to<Body>()->referent(); }
