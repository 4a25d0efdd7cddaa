#pragma once
// Overload resolution and the calling protocol.
//
// Resolution walks the candidates in order (table by table, each in
// registration order) and keeps the most specific of those that accept the
// argument types: a candidate is dropped when a kept one is strictly more
// specific, and it drops the kept ones it is strictly more specific than.
// Two kept candidates that are incomparable make the call ambiguous; of
// equally specific ones the earliest registered wins. Failures are raised
// at the call's span:
//   "No matches for function operator+ with argument types Boolean, Boolean."
//   "Ambiguous function call of f with argument types ... Could be ... or ...."
//
// Calling converts each argument of a Function to its parameter type; other
// Funcos get the arguments as they are.
#include "config/function.h"

// The chosen function for the argument types among the candidate lists (one
// per function table that holds the identifier, in search order).
Funco resolveOverload(const Identifier& callee, const List<List<Funco>>& candidateLists,
                      const List<Tyco>& argumentTypes, const Span& span);

// Calls the function with the arguments by the calling protocol.
Value callFunction(const Funco& function, const List<Value>& arguments, const Span& span);

// Evaluation-time resolution of a function value: chooses among the set's
// candidates by the arguments' types and calls the choice.
Value callOverloadSet(const OverloadSet& set, const List<Value>& arguments, const Span& span);

// The types of the values, in order.
List<Tyco> typesOf(const List<Value>& values);
