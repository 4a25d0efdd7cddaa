#pragma once
// ReplacingFile: an output that appears under its name only when it is
// complete. The writer of a file makes one for the file's path and writes
// to temporaryPath() instead, a new hidden file in the same folder with the
// same extension; commit() renames it into place, so that a reader, or a run
// writing the same output at the same time, sees the old file or the whole
// new one, never a mix. Abandoned (or destroyed before commit()), the
// temporary file is removed and the old file stays as it was.
//
// The temporary name holds the process id, and the file is locked while its
// writer lives: a run that was killed before it could remove its temporary
// file leaves one whose process is gone and whose lock is free, and the next
// run making a file of the same name removes it.
//
// A path that names something other than a regular file (a device such as
// /dev/null, a pipe) cannot be replaced: it is written in place, and
// commit() and abandon() leave it alone. A symbolic link is followed, so the
// file it points to is replaced and the link kept; a link that leads nowhere
// or in a loop is refused, as is a path ending in "/".
#include "foundation/string.h"

class ReplacingFile
{
public:
    // Creates the temporary file. Failure (the folder is missing or cannot
    // be written, the path is a folder): systemError(failureContext) with the
    // system text, the context "Opening file " + path when none is given.
    explicit ReplacingFile(const String& path, const String& failureContext = String());
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    // The file's final path, and the one to write until commit().
    const String& path() const { return _path; }
    const String& temporaryPath() const { return _temporary; }
    // The file that commit() replaces: the path, or where its link points.
    const String& target() const { return _target; }
    // Whether the path is written in place (it names no regular file).
    bool inPlace() const { return _temporary == _target; }

    // Renames the temporary file into place; with `sync`, its data and the
    // rename reach the disk before commit() returns. Failure: the temporary
    // file is removed and systemError(failureContext) is thrown, the context
    // "Renaming file " + temporary + " to " + path when none is given.
    void commit(bool sync = false, const String& failureContext = String());
    // Removes the temporary file. Does nothing after commit() or abandon().
    void abandon() noexcept;

    // Where a path's writes would land: the file its links lead to, made
    // absolute. Throws as the constructor does for a path ending in "/" and
    // for a link that leads nowhere or in a loop.
    static String resolvedTarget(const String& path, const String& failureContext = String());

private:
    void release() noexcept;

    String _path; // as given, for messages
    String _target; // the file replaced: the path, or where its link points
    String _temporary;
    int _lock = -1; // the temporary file, held open and locked while it is ours
    bool _settled = false;
};
