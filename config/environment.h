#pragma once
// The built-in environment every configuration file object starts with: the
// types Integer and Boolean (the only type names a configuration file
// knows; Rational, Double, String and the rest are reached through values)
// and the 62 built-in functions under their operator or function
// identifiers. The registration order is fixed: overload resolution walks
// candidates in that order and the earliest of equally specific ones wins.
#include "config/function.h"
#include "config/type_specifier.h"
#include "foundation/hash_table.h"
#include "foundation/list.h"

using TypeTable = HashTable<TycoIdentifier, Tyco>;
using FunctionTable = HashTable<Identifier, List<Funco>>;

// Enters the type under the identifier made from its text, replacing an
// earlier entry of that name.
void registerType(TypeTable& types, const Tyco& type);
// Appends the function to the list of its name, made on first use.
void registerFunction(FunctionTable& functions, const Funco& function);

// The 62 built-ins in registration order.
List<Funco> builtInFunctions();
// Integer and Boolean, then the 62 built-ins.
void registerBuiltInEnvironment(TypeTable& types, FunctionTable& functions);
