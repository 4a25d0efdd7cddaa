#pragma once
// The token-level parse operations of the configuration language: names and
// operator names, type-constructor names, numeric literals, quoted string
// literals (with escapes and "$" embedded expressions) and raw string
// literals. Each returns an empty handle and consumes nothing when its
// construct is absent, and skips the whitespace after what it read.
#include "config/expression.h"
#include "config/identifier.h"
#include "config/type_specifier.h"
#include "foundation/character_source.h"

// A name (lower-case initial, not a reserved word) or "operator" and a symbol.
Identifier parseIdentifier(CharacterSource& source);

// A type-constructor name (upper-case initial; not "Class" or "TypeOf").
TycoIdentifier parseTycoIdentifier(CharacterSource& source);

// A decimal or hexadecimal literal, as an exact rational.
Expression parseNumericLiteral(CharacterSource& source);

// A quoted literal: one string literal node, or a tree of "+" calls when it
// embeds expressions with "$".
Expression parseQuotedString(CharacterSource& source);

// "###" tag newline ... tag "###": the bytes in between, taken as they are.
Expression parseRawString(CharacterSource& source);

// True for the 31 words that cannot be names.
bool isReservedWord(const String& name);
