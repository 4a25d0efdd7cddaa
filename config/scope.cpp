/*
 * Enters types and functions into the outermost scope's tables, whichever scope is asked.
 */
#include "config/scope.h"

#include "config/environment.h"

void Scope::addType(const Tyco& tyco) { registerType(root().types(), tyco); }

void Scope::addFunction(const Funco& function) { registerFunction(root().functions(), function); }
