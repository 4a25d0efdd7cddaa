/*
 * Implements the two forms of identifier, plain names and operator symbols, behind one handle
 * type. The handle's constructors pick the body class, and that class then decides hashing and
 * equality, so both forms can share a table as keys without colliding in meaning.
 */
#include "config/identifier.h"

#include "foundation/fnv_hash.h"

#include <typeinfo>

namespace {

// The standard lets hash_code differ between runs of the program, so hashes built on it must not
// be stored.
std::uint32_t classCode(const std::type_info& type) { return static_cast<std::uint32_t>(type.hash_code()); }

} // namespace

IdentifierT<void>::IdentifierT(Body* body) : Expression(body) {}

IdentifierT<void>::IdentifierT(const String& name, const Span& span) : Expression(new NameBody(name, span)) {}

IdentifierT<void> IdentifierT<void>::forOperator(const String& symbol, const Span& span)
{
    return IdentifierT(new OperatorBody(symbol, span));
}

IdentifierT<void>::Body* IdentifierT<void>::body() const { return static_cast<Body*>(Handle::body()); }

bool IdentifierT<void>::isOperator() const { return body()->isOperator(); }

// The final static_cast relies on every body being either an OperatorBody or a NameBody; a third
// body class would need its own case here.
String IdentifierT<void>::name() const
{
    if (auto op = dynamic_cast<const OperatorBody*>(body()))
        return op->symbol();
    return static_cast<const NameBody*>(body())->name();
}

std::uint32_t IdentifierT<void>::NameBody::hash() const
{
    // The class code goes in before the text, so a name and an operator with the same text
    // normally hash apart.
    return fnv::addWord(fnv::addWord(fnv::basis, classCode(typeid(NameBody))), _name.hash());
}

bool IdentifierT<void>::NameBody::equalTo(const Handle::Body* other) const
{
    // The cast gives null for an operator body, which makes the comparison false before any text
    // is read.
    auto o = dynamic_cast<const NameBody*>(other);
    return o && o->_name == _name;
}

std::uint32_t IdentifierT<void>::OperatorBody::hash() const
{
    return fnv::addWord(fnv::addWord(fnv::basis, classCode(typeid(OperatorBody))), _symbol.hash());
}

bool IdentifierT<void>::OperatorBody::equalTo(const Handle::Body* other) const
{
    auto o = dynamic_cast<const OperatorBody*>(other);
    return o && o->_symbol == _symbol;
}
