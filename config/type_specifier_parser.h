#pragma once
// The type-specifier grammar: a base (type identifier with optional template
// arguments, "Class" "{" "}", or "TypeOf" "(" expression ")") followed by any
// number of pointer ("*") and function ("(" types ")") suffixes.
#include "config/type_specifier.h"
#include "foundation/character_source.h"

// A type specifier, or empty with nothing consumed.
TycoSpecifier parseTycoSpecifier(CharacterSource& source);

// One or more "<" type list ">" groups, joined into one argument list; empty
// with nothing consumed when any group is malformed.
TemplateArguments parseTemplateArguments(CharacterSource& source);
