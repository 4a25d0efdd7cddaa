#pragma once
// A file written under a temporary name in the folder of its final name and
// renamed over that name once complete ("put in place"), so that nobody ever
// sees it half written: a reader finds the old file or the new one, and of
// two runs writing the same name the last to finish wins whole. A file that
// is never put in place is removed when the object goes. The temporary name
// is hidden (a leading dot), unique, and keeps the final name's extension
// for programs that judge a file by it. A final name that is a link
// replaces the file the link names; one that is a device or a pipe is
// written directly, with nothing to rename.
#include "foundation/file_system_object.h"
#include "foundation/string.h"

#include <cstdint>

class ReplacingFile
{
public:
    // Creates the temporary file, empty and open for writing. Failure:
    // "Opening file " + final path + " : " + system text (a final name that
    // is a folder fails here too, with the text of EISDIR).
    explicit ReplacingFile(const FileSystemObject& target);
    ~ReplacingFile();
    ReplacingFile(const ReplacingFile&) = delete;
    ReplacingFile& operator=(const ReplacingFile&) = delete;

    const FileSystemObject& target() const { return _target; }
    // The file being written: the temporary one, or the final one when it
    // is written directly.
    const FileSystemObject& temporary() const { return _temporary; }
    // Open for writing until the file is put in place or closed.
    int descriptor() const { return _descriptor; }

    // Cuts the file to its first `length` bytes (not a device or a pipe).
    void truncate(std::uint64_t length);
    // Closes the descriptor, for a writer that opens the temporary file by
    // its name itself.
    void closeDescriptor();
    // Closes the file and renames it over the final name. Failure:
    // "Writing file " + final path + " : " + system text.
    void putInPlace();

private:
    FileSystemObject _target;
    FileSystemObject _temporary;
    String _place;   // the final name with links resolved
    int _descriptor = -1;
    bool _direct = false;
    bool _inPlace = false;
};
