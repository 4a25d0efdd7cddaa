#pragma once
// Whether a path names something in the file system, for a program that
// falls back to a built-in default when a file is absent.
#include "foundation/file_system_object.h"

// False only when the path or one of its directories does not exist; any
// other doubt (no permission to look, say) counts as present, so that
// opening the file reports the actual problem.
bool pathExists(const FileSystemObject& path);

// Whether a file could be created (or replaced by renaming another over it)
// at `path`: its folder exists and may be written, and the path is not a
// folder itself. Otherwise throws `context` + " : " + path + " : " + the
// system's reason.
void checkCanCreate(const FileSystemObject& path, const String& context);
