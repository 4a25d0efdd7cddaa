#pragma once
// Files and the console as streams of raw bytes. A `StreamT` is opened from a
// path object (or wraps a descriptor it may or may not own) and reads or
// writes whole requests with no buffering layer of its own. Copies share the
// open file; the last copy closes a descriptor the stream owns. Every failure
// is an `Exception` naming the file ("(console)" for the console).
#include <cstddef>
#include <cstdint>

#include "foundation/array.h"
#include "foundation/file_system_object.h"
#include "foundation/handle.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/string.h"

template <class T> class StreamT
{
public:
    // Holds the descriptor when the stream owns it, `FileDescriptor::none`
    // when it wraps one that belongs to someone else.
    class Body : public FileDescriptor::Body
    {
    public:
        using FileDescriptor::Body::Body;
    };

    StreamT() = default;

    static StreamT openRead(const FileSystemObject& path);
    // As openRead, for an input that must be a regular file: a device, a
    // named pipe or a socket fails at once with "Not a regular file: " +
    // path, instead of reading without end or waiting for a writer.
    static StreamT openRegularFile(const FileSystemObject& path);
    // A new, empty file: an existing one is truncated.
    static StreamT openWrite(const FileSystemObject& path);
    // A stream over an existing descriptor; unless `owning`, it is never closed.
    static StreamT wrap(int descriptor, const FileSystemObject& path, bool owning);
    // The whole file (below 2^31 bytes) as one string. It is read to its
    // end, not by its reported length: a device or a pipe reports none, and
    // a file may change while it is read.
    static String contents(const FileSystemObject& path);
    // As contents, for a file that must be a regular file ("Not a regular
    // file: " + path): what a program reads as text or wisdom is never a
    // device that reads without end or a pipe that waits for a writer.
    static String regularFileContents(const FileSystemObject& path);

    std::uint64_t length() const;
    // Fills exactly n bytes or fails with "End of file reading file " + path.
    void read(void* buffer, std::size_t n) const;
    void write(const String& bytes) const;
    void write(const Array<unsigned char>& bytes) const;
    void write(const void* data, std::size_t n) const;

    const FileSystemObject& path() const { return _path; }
    int descriptor() const { return _descriptor; }

private:
    StreamT(int descriptor, const FileSystemObject& path, bool owning);
    // Owns a descriptor just opened; closes it if even that fails.
    static StreamT adopt(int descriptor, const FileSystemObject& path);
    String remainder() const;

    ConstHandle _body;
    int _descriptor = FileDescriptor::none;
    FileSystemObject _path;
};

using Stream = StreamT<void>;

extern template class StreamT<void>;
