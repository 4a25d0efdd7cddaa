#pragma once
// The copy of default.config that cvdecode carries, made from the shipped
// file at build time. The program executes it as if it stood in the current
// directory when that directory has no default.config of its own.
#include "foundation/string.h"

String builtInDefaultConfiguration();
