#include "config/resolution_path.h"

#include "config/identifier.h"
#include "config/lvalue.h"
#include "config/structure.h"
#include "config/type_lvalue.h"
#include "config/value.h"

// The name is a member of the structure evaluated against.
class ResolutionPathT<void>::HereBody : public ResolutionPathT<void>::Body
{
public:
    // An lvalue of the member, typed by the member's current value (by its
    // declared type while it holds none), with the identifier's span.
    Value fetch(const Identifier& identifier, Structure& structure, const Tyco& declared) const override
    {
        Tyco type = structure.getValue(identifier).type();
        if (!type.valid())
            type = declared;
        return Value(LValue(&structure, identifier), LValueType::make(type), identifier.span());
    }
};

ResolutionPath ResolutionPathT<void>::here()
{
    static const ResolutionPath single(new HereBody());
    return single;
}

Value ResolutionPathT<void>::fetch(const Identifier& identifier, Structure& structure, const Tyco& declared) const
{
    return to<Body>()->fetch(identifier, structure, declared);
}
