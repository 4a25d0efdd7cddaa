#pragma once
// Calls of built-in functions the way evaluation makes them: the candidates
// registered under the callee in the built-in environment, overload
// resolution on the arguments' types, the calling protocol, and
// simplification of the result.
#include "config/environment.h"
#include "config/function_overload.h"
#include "config/identifier.h"

#include <vector>

inline const FunctionTable& builtInTable()
{
    static const FunctionTable table = [] {
        TypeTable types;
        FunctionTable functions;
        registerBuiltInEnvironment(types, functions);
        return functions;
    }();
    return table;
}

inline List<Value> listOf(const std::vector<Value>& values)
{
    List<Value> list;
    for (const Value& v : values)
        list.add(v);
    return list;
}

// The function chosen for a call of `callee` with arguments of these types.
inline Funco chosenFor(const Identifier& callee, const std::vector<Value>& arguments, const Span& span = Span())
{
    List<List<Funco>> lists;
    if (const auto* entry = builtInTable().find(callee))
        lists.add(entry->value);
    return resolveOverload(callee, lists, typesOf(listOf(arguments)), span);
}

inline Value callBuiltIn(const Identifier& callee, const std::vector<Value>& arguments, const Span& span = Span())
{
    return callFunction(chosenFor(callee, arguments, span), listOf(arguments), span).simplify();
}

inline Value callOperator(const char* symbol, const std::vector<Value>& arguments, const Span& span = Span())
{
    return callBuiltIn(Identifier::forOperator(String(symbol)), arguments, span);
}
