/*
 * Applies templates to their arguments one at a time. Template::Body::instantiate looks in the
 * memo table, checks the argument's kind and calls the virtual applyArgument. For Array the first
 * argument gives a PartialBody, and instantiating that with the second calls back into the root's
 * complete, which builds the ArrayType. Function needs no partial step and hands its return type
 * to FunctionType::makeNullary. A partial points at its root and parent without owning them, so
 * both must outlive it.
 */
#include "config/tyco_template.h"

#include "config/tyco_function.h"
#include "config/type_array.h"
#include "config/type_hash.h"
#include "foundation/exception.h"
#include "foundation/program.h"

void failedAssertion(const char* what) { assertion(String(what), false); }

namespace {

String kindText(const Kind& kind) { return kind.valid() ? kind.toString() : String(); }

Tyco handleOf(const Tyco::Body* body) { return Tyco(const_cast<Tyco::Body*>(body)); }

} // namespace

Tyco Template::Body::instantiate(const Tyco& argument) const
{
    // A hit skips the kind check, since an argument enters the table only after passing it; a
    // rejected one throws below and leaves no entry.
    if (auto* entry = _memo.find(argument))
        return entry->value;
    const Kind kind = this->kind();
    const Kind argumentKind = argument.kind();
    if (!kind.apply(argumentKind).valid()) {
        throw Exception("Cannot use " + abbreviated(argument.toString()) + " (kind " + kindText(argumentKind)
                        + ") to instantiate " + abbreviated(toString())
                        + " because it requires a type constructor of kind " + kindText(kind));
    }
    // What remains of the kind after this argument decides: for Array the rest is still a template
    // at the first argument and the type kind at the second, so final is false, then true.
    const bool final = kind.rest() == TypeKind();
    const Tyco result = applyArgument(final, argument);
    _memo.obtain(argument) = result;
    return result;
}

String PartialBody::argumentsText() const
{
    String text;
    // The recursion ends at the root, which is no PartialBody, so the first argument gets no comma
    // before it.
    if (const auto* parent = dynamic_cast<const PartialBody*>(_parent))
        text = parent->argumentsText() + ", ";
    return text + _argument.toString();
}

String PartialBody::toString() const { return _root->toString() + "<" + argumentsText() + ">"; }

Kind PartialBody::kind() const { return _parent->kind().apply(_argument.kind()); }

Tyco PartialBody::applyArgument(bool final, const Tyco& argument) const
{
    // The root knows what to build, and it receives this partial to read the earlier argument
    // from.
    if (final)
        return _root->complete(handleOf(this), argument);
    return Tyco(new PartialBody(_root, this, argument));
}

Tyco PartialBody::complete(const Tyco&, const Tyco&) const
{
    failedAssertion("complete of a partial template application");
    return Tyco();
}

// The parent is left out of the hash but not out of equalTo, so partials of different parents may
// share a hash and still be unequal.
std::uint32_t PartialBody::hash() const { return typeHashOf(this, {_argument.hash()}); }

bool PartialBody::equalTo(const Handle::Body* other) const
{
    const auto* o = dynamic_cast<const PartialBody*>(other);
    return o != nullptr && o->_parent == _parent && o->_argument == _argument;
}

class ArrayTemplate::Body : public Template::Body
{
public:
    Body() : _kind(TemplateKind(TypeKind(), TemplateKind(TypeKind(), TypeKind()))) {}

    String toString() const override { return "Array"; }
    Kind kind() const override { return _kind; }

    // The element type is never the final argument.
    Tyco applyArgument(bool, const Tyco& argument) const override
    {
        return Tyco(new PartialBody(this, this, argument));
    }

    // A constructor of the variadic kind passes the kind check, but an
    // array needs a type for its element and for its indexer.
    Tyco complete(const Tyco& partial, const Tyco& indexer) const override
    {
        // The partial must be a PartialBody, which holds because PartialBody::applyArgument passes
        // itself.
        const Tyco element = partial.as<PartialBody>()->argument();
        requireType(element);
        requireType(indexer);
        return ArrayType(Type::of(element), Type::of(indexer));
    }

private:
    static void requireType(const Tyco& argument)
    {
        if (Type::of(argument).valid())
            return;
        throw Exception("Cannot use " + abbreviated(argument.toString()) + " (kind " + kindText(argument.kind())
                        + ") to instantiate Array because it requires a type");
    }

    Kind _kind;
};

ArrayTemplate::ArrayTemplate() : Template(singletonOf<Template, Body>()) {}

class FunctionTemplateT<void>::Body : public Template::Body
{
public:
    Body() : _kind(TemplateKind(TypeKind(), VariadicTemplateKind())) {}

    String toString() const override { return "Function"; }
    Kind kind() const override { return _kind; }

    // The return type gives the signature without parameters.
    Tyco applyArgument(bool, const Tyco& returnType) const override { return FunctionType::makeNullary(returnType); }

    // PartialBody is what calls complete, and this template makes none.
    Tyco complete(const Tyco&, const Tyco&) const override
    {
        failedAssertion("complete of the Function template");
        return Tyco();
    }

private:
    Kind _kind;
};

FunctionTemplateT<void>::FunctionTemplateT() : Template(singletonOf<Template, Body>()) {}
