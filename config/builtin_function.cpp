/*
 * Supplies the storage, argument access and wrapping arithmetic behind the built-in bodies. A
 * fixed-signature body derives its signature from the stored types, while a self-matching body
 * only lists its two parameter types. The positional accessors check no length, so the argument
 * count must be settled before evaluation.
 */
#include "config/builtin_function.h"

#include "foundation/rational.h"

BuiltInFunctionBody::BuiltInFunctionBody(const Identifier& name, const Tyco& result, const Tyco& parameter)
    : _name(name), _result(result), _first(parameter)
{}

BuiltInFunctionBody::BuiltInFunctionBody(const Identifier& name, const Tyco& result, const Tyco& first,
                                         const Tyco& second)
    : _name(name), _result(result), _first(first), _second(second)
{}

FunctionType BuiltInFunctionBody::signature() const
{
    // Only the one-parameter constructor leaves _second null. The leading :: is needed because
    // this member hides the free function of the same name.
    if (!_second.valid())
        return ::signature(_result, _first);
    return ::signature(_result, _first, _second);
}

BuiltInFuncoBody::BuiltInFuncoBody(const Identifier& name, const Tyco& first, const Tyco& second)
    : _name(name), _first(first), _second(second)
{}

List<Tyco> BuiltInFuncoBody::parameterTypes() const
{
    List<Tyco> types;
    types.add(_first);
    types.add(_second);
    return types;
}

namespace builtin {

Identifier op(const char* symbol) { return Identifier::forOperator(String(symbol)); }

const Value& first(const List<Value>& arguments) { return *arguments.begin(); }

// Needs at least two arguments.
const Value& second(const List<Value>& arguments)
{
    auto it = arguments.begin();
    ++it;
    return *it;
}

// On false, a and b are left untouched.
bool twoTypes(const List<Tyco>& types, Tyco& a, Tyco& b)
{
    if (types.count() != 2)
        return false;
    auto it = types.begin();
    a = *it;
    ++it;
    b = *it;
    return true;
}

int wrapAdd(int a, int b) { return rational_detail::wrapAdd(a, b); }
int wrapSubtract(int a, int b) { return rational_detail::wrapSubtract(a, b); }
int wrapMultiply(int a, int b) { return rational_detail::wrapMultiply(a, b); }
int wrapNegate(int a) { return rational_detail::wrapNegate(a); }

int shiftLeft(int a, int k)
{
    // Shifting as unsigned keeps lost high bits well defined: 1 shifted by 35 gives 8.
    return static_cast<int>(static_cast<std::uint32_t>(a) << (static_cast<std::uint32_t>(k) & 31u));
}

int powerOfTwo(int k) { return shiftLeft(1, k); }

} // namespace builtin
