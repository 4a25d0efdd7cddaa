/*
 * Represents a function signature as a chain: a nullary body holds the return type, and each
 * further body adds one parameter and points to its parent. Operations recurse to the parent
 * first, so parameters are handled from left to right. Instantiating a signature with a type
 * appends a parameter, and the memo table in each body makes repeated requests return the same
 * object.
 */
#include "config/tyco_function.h"

#include "config/tyco_template.h"
#include "config/type_hash.h"
#include "foundation/exception.h"

namespace {

class NullaryBody : public FunctionType::Body
{
public:
    explicit NullaryBody(const Tyco& returnType) : _returnType(returnType) {}

    String headText(bool&) const override { return _returnType.toString() + "("; }
    bool checkArguments(FunctionType::Cursor&, const FunctionType::Cursor&) const override { return true; }
    void collectParameterTypes(List<Tyco>&) const override {}
    Tyco returnType() const override { return _returnType; }

    std::uint32_t hash() const override { return typeHashOf(this, {_returnType.hash()}); }
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const NullaryBody*>(other);
        return o != nullptr && o->_returnType == _returnType;
    }

private:
    Tyco _returnType;
};

// The parent is not owned: it holds this signature in its memo table.
class ArgumentBody : public FunctionType::Body
{
public:
    ArgumentBody(const FunctionType::Body* parent, const Tyco& parameter) : _parent(parent), _parameter(parameter) {}

    // The parent runs first and sets the flag once a parameter has been written. Integer(Integer,
    // Boolean) grows from "Integer(" to "Integer(Integer" and then "Integer(Integer, Boolean";
    // toString closes it.
    String headText(bool& separator) const override
    {
        String text = _parent->headText(separator);
        if (separator)
            text += ", ";
        separator = true;
        return text + _parameter.toString();
    }

    // The cursor is shared along the chain: the parent consumes the earlier arguments, leaving it
    // at the one for this parameter. Running out of arguments is a refusal, tested before the
    // cursor is read.
    bool checkArguments(FunctionType::Cursor& cursor, const FunctionType::Cursor& end) const override
    {
        if (!_parent->checkArguments(cursor, end))
            return false;
        if (cursor == end || !_parameter.convertibleFrom(*cursor))
            return false;
        ++cursor;
        return true;
    }

    void collectParameterTypes(List<Tyco>& types) const override
    {
        _parent->collectParameterTypes(types);
        types.add(_parameter);
    }

    Tyco returnType() const override { return _parent->returnType(); }

    std::uint32_t hash() const override
    {
        return typeHashOf(this, {Tyco(const_cast<FunctionType::Body*>(_parent)).hash(), _parameter.hash()});
    }
    bool equalTo(const Handle::Body* other) const override
    {
        const auto* o = dynamic_cast<const ArgumentBody*>(other);
        if (o == nullptr || !(o->_parameter == _parameter))
            return false;
        // Recurses towards the nullary body. Signatures of different length end up comparing a
        // nullary body with an argument body, where the cast fails and they are unequal.
        return Tyco(const_cast<FunctionType::Body*>(o->_parent)) == Tyco(const_cast<FunctionType::Body*>(_parent));
    }

private:
    const FunctionType::Body* _parent;
    Tyco _parameter;
};

} // namespace

String FunctionType::Body::toString() const
{
    bool separator = false;
    return headText(separator) + ")";
}

Tyco FunctionType::Body::instantiate(const Tyco& parameter) const
{
    if (auto* entry = _memo.find(parameter))
        return entry->value;
    const Kind kind = parameter.kind();
    // Only a parameter not yet in the memo gets this far, and a refused one throws before it is
    // stored.
    if (!(kind == TypeKind())) {
        throw Exception("Cannot use " + abbreviated(parameter.toString()) + " (kind "
                        + (kind.valid() ? kind.toString() : String())
                        + ") to instantiate Function because it requires a type");
    }
    const Tyco result(new ArgumentBody(this, parameter));
    // This entry owns the new signature, which refers back to this body without owning it, so this
    // body must outlive it.
    _memo.obtain(parameter) = result;
    return result;
}

// Makes a new body on every call; sharing is left to whoever stores the result.
FunctionType FunctionType::makeNullary(const Tyco& returnType) { return FunctionType(new NullaryBody(returnType)); }

bool FunctionType::acceptsArguments(const List<Tyco>& argumentTypes) const
{
    Cursor cursor = argumentTypes.begin();
    const Cursor end = argumentTypes.end();
    // The chain accepts a matching prefix, so surplus arguments show only as a cursor that has not
    // reached the end.
    return body()->checkArguments(cursor, end) && cursor == end;
}

List<Tyco> FunctionType::parameterTypes() const
{
    List<Tyco> types;
    body()->collectParameterTypes(types);
    return types;
}

// Goes through the template rather than makeNullary, so equal return types share one signature and
// its memo table.
FunctionType signature(const Tyco& returnType) { return FunctionType::of(FunctionTemplate().instantiate(returnType)); }

FunctionType signature(const Tyco& returnType, const Tyco& parameter)
{
    return signature(returnType).instantiate(parameter);
}

FunctionType signature(const Tyco& returnType, const Tyco& first, const Tyco& second)
{
    return signature(returnType, first).instantiate(second);
}
