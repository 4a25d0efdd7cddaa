#pragma once
// ReplacingFile: an output that appears under its name only when it is
// complete. The writer of a file makes one for the file's path and writes
// to temporaryPath() instead, a new hidden file in the same folder with the
// same extension; commit() renames it into place, so that a reader, or a run
// writing the same output at the same time, sees the old file or the whole
// new one, never a mix. Abandoned (or destroyed before commit()), the
// temporary file is removed and the old file stays as it was.
//
// A path that names something other than a regular file (a device such as
// /dev/null, a pipe) cannot be replaced: it is written in place, and
// commit() and abandon() leave it alone. A symbolic link is followed, so the
// file it points to is replaced and the link kept.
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
    // Whether the path is written in place (it names no regular file).
    bool inPlace() const { return _temporary == _target; }

    // Renames the temporary file into place; with `sync`, its data and the
    // rename reach the disk before commit() returns. Failure: the temporary
    // file is removed and systemError(failureContext) is thrown, the context
    // "Renaming file " + temporary + " to " + path when none is given.
    void commit(bool sync = false, const String& failureContext = String());
    // Removes the temporary file. Does nothing after commit() or abandon().
    void abandon() noexcept;

private:
    String _path; // as given, for messages
    String _target; // the file replaced: the path, or where its link points
    String _temporary;
    bool _settled = false;
};
