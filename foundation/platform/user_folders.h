#pragma once
// The folders a program keeps the user's own data in, shared by every
// working folder: the cache folder of the desktop conventions.
#include "foundation/string.h"

// $XDG_CACHE_HOME when it is an absolute path, else the home folder's
// .cache ($HOME, else the account's home); empty when none is known.
String userCacheFolder();

// Makes the folder and those above it that are missing, for the user only
// (mode 0700, as the cache conventions ask). Failures are left for the
// first file made in it to report.
void makeUserFolders(const String& path);
