#pragma once
// The texts of current directories, as the system reports them.
#include "foundation/string.h"

// The process's current directory (getcwd); fails with
// "Obtaining current directory : " + system text.
String currentDirectoryText();

// The current directory of a drive (0 = A) for the Windows path syntax.
// Linux has no drives: fails with "Setting current directory : " + the
// text of ENOENT.
String driveCurrentDirectoryText(int drive);
