#pragma once
// The scope in which expressions of a configuration text are resolved.
//
// A configuration object owns one scope. Its tables hold the type
// constructors known by name (the built-in environment enters Integer and
// Boolean), the definition (name and declared type) of every member, and the
// candidate functions under each name or operator identifier in
// registration order, which overload resolution walks. Name lookup searches
// the definitions and then the outer scope; type names are looked up in the
// innermost table only. Registrations always go to the root scope.
#include "config/expression_nodes.h"
#include "config/function.h"
#include "config/identifier.h"
#include "config/tyco.h"
#include "config/type_specifier.h"
#include "foundation/hash_table.h"
#include "foundation/list.h"

class Scope
{
public:
    using TypeTable = HashTable<TycoIdentifier, Tyco>;
    using DefinitionTable = HashTable<Identifier, VariableDefinition>;
    using FunctionTable = HashTable<Identifier, List<Funco>>;

    explicit Scope(Scope* outer = nullptr) : _outer(outer) {}
    Scope(const Scope&) = delete;
    Scope& operator=(const Scope&) = delete;

    TypeTable& types() { return _types; }
    DefinitionTable& definitions() { return _definitions; }
    FunctionTable& functions() { return _functions; }
    Scope* outer() const { return _outer; }

    // The scope that registrations go to: the outermost one.
    Scope& root() { return _outer ? _outer->root() : *this; }

    // Enters a type constructor under the type identifier of its text,
    // replacing an earlier entry of that name.
    void addType(const Tyco& tyco);
    // Appends a function to the candidate list of its name.
    void addFunction(const Funco& function);

private:
    TypeTable _types;
    DefinitionTable _definitions;
    FunctionTable _functions;
    Scope* _outer;
};
