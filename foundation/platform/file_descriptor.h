#pragma once
// The POSIX file calls under streams and the console. A `FileDescriptor::Body`
// owns one descriptor and closes it when the last handle goes; the static
// operations open, size, read and write descriptors. One request may take
// several system calls: reads and writes go on over short transfers and
// interrupted calls until the request is met or the data ends. Failures are
// thrown as exceptions naming the file, with the system text of errno.
#include <cstddef>
#include <cstdint>

#include "foundation/file_system_object.h"
#include "foundation/handle.h"
#include "foundation/string.h"

class FileDescriptor
{
public:
    static constexpr int none = -1;

    // Owns a descriptor (or `none`) and closes it on destruction.
    class Body : public ConstHandle::Body
    {
    public:
        explicit Body(int descriptor) : _descriptor(descriptor) {}
        ~Body() override;
        int descriptor() const { return _descriptor; }

    private:
        int _descriptor;
    };

    // Open an existing file for sequential reading / create or empty a file
    // for writing; failure: "Opening file " + path + " : " + system text.
    static int openRead(const FileSystemObject& path);
    static int openWrite(const FileSystemObject& path);
    // Opens a file that must be a regular one; anything else (a device, a
    // pipe, a directory) fails with "Not a regular file: " + path. Opening
    // does not wait for a pipe's writer, so a named pipe cannot block it.
    static int openRegularFile(const FileSystemObject& path);

    // Whether the open file is a regular file (its length is then its size).
    static bool isRegular(int descriptor, const FileSystemObject& path);

    // Size of the open file; failure: "Obtaining length of file " + path + ...
    static std::uint64_t length(int descriptor, const FileSystemObject& path);

    // Reads until n bytes have arrived or the data ends (end of file, or a
    // pipe whose writer has closed) and returns the count that arrived;
    // failure: "Reading file " + path + " : " + system text.
    static std::size_t read(int descriptor, void* buffer, std::size_t n, const FileSystemObject& path);

    // Writes all n bytes; failure: "Writing file " + path + " : " + system text.
    static void write(int descriptor, const void* data, std::size_t n, const FileSystemObject& path);

    // Cuts the file to its first `length` bytes; failure: "Writing file " +
    // path + " : " + system text.
    static void truncate(int descriptor, std::uint64_t length, const FileSystemObject& path);

    static void close(int descriptor);

    // Descriptor 1 when the process has a standard output, else `none`.
    static int standardOutput();

    // Best effort, for diagnostics: writes to standard error and ignores
    // every failure.
    static void writeStandardError(const String& text);
};
