#pragma once
// Whether a path names something in the file system, for a program that
// falls back to a built-in default when a file is absent.
#include "foundation/file_system_object.h"

// False only when the path or one of its directories does not exist; any
// other doubt (no permission to look, say) counts as present, so that
// opening the file reports the actual problem.
bool pathExists(const FileSystemObject& path);

// Throws "Not a regular file: " + path unless the path leads to a regular
// file (one that does not exist passes: opening it reports that). Looking
// does not open the file, so a named pipe cannot make it wait.
void checkRegularFile(const FileSystemObject& path);

// Whether two paths lead to one file: the same device and inode when both
// exist, otherwise the same absolute path once links are followed (so that
// an output not made yet is still known for the file another setting names).
bool sameFile(const String& a, const String& b);

// Whether a file could be created (or replaced by renaming another over it)
// at `path`: its folder exists and may be written, and the path is not a
// folder itself. Otherwise throws `context` + " : " + path + " : " + the
// system's reason.
void checkCanCreate(const FileSystemObject& path, const String& context);
