/*
 * Builds the text of specifiers and gives type identifiers the hash and equality that make them
 * usable as table keys. Printing recurses through the parts, so a nested specifier comes out
 * whole. The handle methods forward to their bodies without a check, so a handle must be valid
 * before they are called.
 */
#include "config/type_specifier.h"

#include "foundation/fnv_hash.h"

#include <typeinfo>

namespace {

// An empty list gives empty text, so a function type without parameters prints as Integer().
String joined(const List<TycoSpecifier>& list)
{
    String text;
    bool first = true;
    for (const TycoSpecifier& s : list) {
        if (!first)
            text += ", ";
        text += s.toString();
        first = false;
    }
    return text;
}

} // namespace

TycoSpecifierT<void>::TycoSpecifierT(Body* body) : Handle(body) {}

TycoSpecifierT<void>::Body* TycoSpecifierT<void>::body() const { return static_cast<Body*>(Handle::body()); }

const Span& TycoSpecifierT<void>::span() const { return body()->span(); }

String TycoSpecifierT<void>::toString() const { return body()->toString(); }

TycoIdentifierT<void>::TycoIdentifierT(Body* body) : TycoSpecifier(body) {}

TycoIdentifierT<void>::TycoIdentifierT(const String& name, const Span& span) : TycoSpecifier(new Body(name, span)) {}

TycoIdentifierT<void>::Body* TycoIdentifierT<void>::body() const { return static_cast<Body*>(Handle::body()); }

String TycoIdentifierT<void>::name() const { return body()->name(); }

// Leaves the span out to agree with equalTo, since equal keys must hash alike. The standard lets
// hash_code differ between runs, so the result must not be stored.
std::uint32_t TycoIdentifierT<void>::Body::hash() const
{
    auto code = static_cast<std::uint32_t>(typeid(Body).hash_code());
    return fnv::addWord(fnv::addWord(fnv::basis, code), _name.hash());
}

bool TycoIdentifierT<void>::Body::equalTo(const Handle::Body* other) const
{
    auto o = dynamic_cast<const Body*>(other);
    return o && o->_name == _name;
}

TemplateArgumentsT<void>::TemplateArgumentsT(const List<TycoSpecifier>& arguments, const Span& span)
    : Handle(new Body(arguments, span))
{}

TemplateArgumentsT<void>::Body* TemplateArgumentsT<void>::body() const { return static_cast<Body*>(Handle::body()); }

String TemplateArgumentsT<void>::Body::toString() const { return joined(_arguments); }

// The argument groups were joined when parsed, so Array<Integer><Boolean> prints as Array<Integer,
// Boolean>.
String TycoSpecifierT<void>::InstantiationBody::toString() const
{
    return _identifier.toString() + "<" + _arguments.body()->toString() + ">";
}

String TypeSpecifierT<void>::FunctionBody::toString() const
{
    return _returnType.toString() + "(" + joined(_parameters) + ")";
}
