#include "config/kind.h"

#include "config/type_hash.h"

// "<" then, along the chain of rest kinds, each argument kind's text after
// ", " (none before the first), closed by ">" at the type kind or "...>" at
// the variadic kind. The type kind prints as nothing, so a template of one
// type argument reads "<, >" and one of two "<, , >".
String TemplateKind::Body::toString() const
{
    String text = "<";
    Kind current(this);
    for (bool first = true;; first = false) {
        if (!first)
            text += ", ";
        if (current.is<VariadicTemplateKind::Body>())
            return text + "...>";
        if (current.is<TypeKind::Body>())
            return text + ">";
        const auto* step = current.as<TemplateKind::Body>();
        if (step == nullptr)
            return text + current.toString() + ">";
        text += step->argument().toString();
        current = step->rest();
    }
}

Kind TemplateKind::Body::apply(const Kind& argument) const
{
    if (argument == _argument || argument.is<VariadicTemplateKind::Body>())
        return _rest;
    return Kind();
}

std::uint32_t TemplateKind::Body::hash() const { return typeHashOf(this, {_argument.hash(), _rest.hash()}); }

bool TemplateKind::Body::equals(const ConstHandle::Body* other) const
{
    const auto* o = dynamic_cast<const Body*>(other);
    return o != nullptr && o->_argument == _argument && o->_rest == _rest;
}
