// Resolution of type specifiers to type constructors in a scope.
#include "config/scope.h"
#include "config/tyco_function.h"
#include "config/tyco_template.h"
#include "config/tyco_tuple.h"
#include "config/type.h"
#include "config/type_pointer.h"
#include "config/type_specifier.h"
#include "foundation/exception.h"

namespace {

// A part that must denote some type constructor (Class{} and TypeOf of an
// untyped expression denote none).
Tyco resolvePart(const TycoSpecifier& specifier, Scope& scope)
{
    Tyco tyco = specifier.resolve(scope);
    if (!tyco.valid())
        specifier.span().throwError("Type constructor specifier " + abbreviated(specifier.toString())
                                    + " does not specify a type constructor.");
    return tyco;
}

// One template argument applied. Instantiation raises its "Cannot use"
// message without a location; it is reported here at the specifier.
Tyco instantiate(const Tyco& tyco, const Tyco& argument, const Span& span)
{
    try {
        if (Template t = Template::of(tyco); t.valid())
            return t.instantiate(argument);
        if (TupleTyco t = TupleTyco::of(tyco); t.valid())
            return t.instantiate(argument);
        if (FunctionType t = FunctionType::of(tyco); t.valid())
            return t.instantiate(argument);
    } catch (const Exception& e) {
        span.throwError(e.message());
    }
    span.throwError("Cannot use " + abbreviated(argument.toString()) + " (kind " + argument.kind().toString()
                    + ") to instantiate " + abbreviated(tyco.toString())
                    + " because it requires a type constructor of kind " + tyco.kind().toString());
}

} // namespace

Tyco TycoSpecifierT<void>::resolve(Scope& scope) const { return body()->resolve(scope); }

// Type names are looked up in this scope's table only.
Tyco TycoIdentifierT<void>::Body::resolve(Scope& scope) const
{
    auto* entry = scope.types().find(TycoIdentifier(const_cast<Body*>(this)));
    if (entry == nullptr)
        span().throwError("Unknown type " + abbreviated(_name));
    return entry->value;
}

Tyco TycoSpecifierT<void>::InstantiationBody::resolve(Scope& scope) const
{
    Tyco tyco = _identifier.resolve(scope);
    for (const TycoSpecifier& argument : _arguments.body()->arguments())
        tyco = instantiate(tyco, resolvePart(argument, scope), span());
    return tyco;
}

Tyco TypeOfTypeSpecifierT<void>::Body::resolve(Scope& scope) const
{
    _expression.resolve(scope);
    return _expression.type();
}

Tyco ClassTycoSpecifierT<void>::Body::resolve(Scope&) const { return Tyco(); }

Tyco TypeSpecifierT<void>::PointerBody::resolve(Scope& scope) const
{
    return PointerType(resolvePart(_referent, scope));
}

// The Function template applied to the return type, then the signature
// instantiated with each parameter type in order.
Tyco TypeSpecifierT<void>::FunctionBody::resolve(Scope& scope) const
{
    Tyco tyco = instantiate(FunctionTemplate(), resolveToType(_returnType, scope), span());
    for (const TycoSpecifier& parameter : _parameters)
        tyco = instantiate(tyco, resolveToType(parameter, scope), parameter.span());
    return tyco;
}

Type resolveToType(const TycoSpecifier& specifier, Scope& scope)
{
    Tyco tyco = resolvePart(specifier, scope);
    Type type = Type::of(tyco);
    if (!type.valid())
        specifier.span().throwError("Type constructor specifier " + abbreviated(specifier.toString())
                                    + " does not specify a type but a type constructor of kind "
                                    + tyco.kind().toString() + ".");
    return type;
}
