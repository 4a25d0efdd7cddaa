#pragma once
// The expression grammar, from the conditional operator (loosest) down to
// primary expressions. Each parse function returns an empty handle and
// consumes nothing when no expression starts at the source.
#include "config/expression.h"
#include "foundation/character_source.h"

Expression parseExpression(CharacterSource& source);

// As parseExpression, but an absent expression fails with
// "Expected expression" at the current location.
Expression parseExpressionOrFail(CharacterSource& source);

// A primary with its call and index suffixes, then member accesses with ".":
// the target of an assignment statement.
Expression parseMemberExpression(CharacterSource& source);
