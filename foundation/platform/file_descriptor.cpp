/*
 * Wraps the POSIX calls that open, measure, transfer and close files, turning failures into
 * exceptions that name the file. The operations work on bare descriptors and keep no state between
 * calls; ownership begins only when a descriptor is put in a Body. The path given along with a
 * descriptor serves only for the error message. Since the reason travels in errno, it has to be
 * read before another call can change it.
 */
#include "foundation/platform/file_descriptor.h"

#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "foundation/exception.h"
#include "foundation/platform/system_error.h"

namespace {

// The largest transfer asked of one system call; longer requests loop.
constexpr std::size_t largestTransfer = SSIZE_MAX < 0x7FFFF000 ? SSIZE_MAX : 0x7FFFF000;

// errno is read first, before building the message can change it.
[[noreturn]] void fail(const char* context, const FileSystemObject& path)
{
    const int code = errno;
    throw systemError(String(context) + abbreviatedPath(path.systemPath()), code);
}

// The path's text with a terminating NUL for the system call.
std::string nativeName(const FileSystemObject& path) { return path.systemPath().toStdString(); }

// Retries when a signal interrupts the open. O_CLOEXEC keeps the descriptor from leaking into
// programs started later, and the mode matters only when a file is created: 0666 under a umask of
// 022 gives 0644.
int openWith(const FileSystemObject& path, int flags)
{
    const std::string name = nativeName(path);
    int descriptor;
    do
        descriptor = ::open(name.c_str(), flags | O_CLOEXEC, 0666);
    while (descriptor == -1 && errno == EINTR);
    if (descriptor == -1)
        fail("Opening file ", path);
    return descriptor;
}

} // namespace

FileDescriptor::Body::~Body()
{
    // A Body may hold `none`, which is no descriptor and must not reach close.
    if (_descriptor != none)
        FileDescriptor::close(_descriptor);
}

int FileDescriptor::openRead(const FileSystemObject& path)
{
    const int descriptor = openWith(path, O_RDONLY);
    // Only a hint: files are read from start to end in large blocks.
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return descriptor;
}

// An existing file is emptied by the open itself, before the first write, so its old contents are
// gone even if nothing is written afterwards.
int FileDescriptor::openWrite(const FileSystemObject& path) { return openWith(path, O_WRONLY | O_CREAT | O_TRUNC); }

int FileDescriptor::openRegularFile(const FileSystemObject& path)
{
    // The type is checked on the opened descriptor rather than on the name, so the answer concerns
    // the very file that will be read, even if the name is changed meanwhile.
    const int descriptor = openWith(path, O_RDONLY | O_NONBLOCK);
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        // Saved first, because close may overwrite errno.
        const int code = errno;
        close(descriptor);
        throw systemError(String("Obtaining length of file ") + abbreviatedPath(path.path()), code);
    }
    if (!S_ISREG(status.st_mode)) {
        // No Body owns the descriptor yet, so each failing path closes it by hand.
        close(descriptor);
        throw Exception(String("Not a regular file: ") + abbreviatedPath(path.path()));
    }
    // Non-blocking reads mean nothing for a regular file; cleared all the same.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    ::posix_fadvise(descriptor, 0, 0, POSIX_FADV_SEQUENTIAL);
    return descriptor;
}

bool FileDescriptor::isRegular(int descriptor, const FileSystemObject& path)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        fail("Obtaining length of file ", path);
    return S_ISREG(status.st_mode);
}

std::uint64_t FileDescriptor::length(int descriptor, const FileSystemObject& path)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0)
        fail("Obtaining length of file ", path);
    // The size tells how much data there is only for a regular file; for a pipe it does not, which
    // is what isRegular is for.
    return static_cast<std::uint64_t>(status.st_size);
}

std::size_t FileDescriptor::read(int descriptor, void* buffer, std::size_t n, const FileSystemObject& path)
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < n) {
        // On a 64-bit system a request of 5368709120 bytes is split into two of 2147479552 and one
        // of 1073750016, if each is met in full.
        const std::size_t request = n - done < largestTransfer ? n - done : largestTransfer;
        const ssize_t got = ::read(descriptor, bytes + done, request);
        if (got > 0) {
            // A short transfer is not the end: if 10 bytes are asked and 4 arrive, the loop asks
            // for the other 6. A result below n therefore means that the data ended.
            done += static_cast<std::size_t>(got);
            continue;
        }
        if (got == 0)
            break; // end of file, or a pipe whose writer has closed
        // After an interruption `done` is unchanged, so the same request is made again.
        if (errno != EINTR)
            fail("Reading file ", path);
    }
    return done;
}

// Returns only once the system has taken all n bytes. When it throws, the bytes written before the
// failure stay in the file.
void FileDescriptor::write(int descriptor, const void* data, std::size_t n, const FileSystemObject& path)
{
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::size_t done = 0;
    while (done < n) {
        const std::size_t request = n - done < largestTransfer ? n - done : largestTransfer;
        const ssize_t put = ::write(descriptor, bytes + done, request);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put == 0)
            errno = 0; // no progress and no reason given: "Unspecified error"
        else if (errno == EINTR)
            continue;
        fail("Writing file ", path);
    }
}

void FileDescriptor::truncate(int descriptor, std::uint64_t length, const FileSystemObject& path)
{
    // A `length` beyond the present end would extend the file with zeros. The file position does
    // not move, so a write after a cut continues at the old position.
    if (::ftruncate(descriptor, static_cast<off_t>(length)) != 0)
        fail("Writing file ", path);
}

void FileDescriptor::close(int descriptor)
{
    // Not retried on EINTR: on Linux the descriptor is released either way.
    ::close(descriptor);
}

// Asking for the descriptor's flags changes nothing and fails when descriptor 1 is not open.
int FileDescriptor::standardOutput() { return ::fcntl(STDOUT_FILENO, F_GETFD) == -1 ? none : STDOUT_FILENO; }

void FileDescriptor::writeStandardError(const String& text)
{
    const auto* bytes = text.data();
    std::size_t left = static_cast<std::size_t>(text.length());
    while (left > 0) {
        const ssize_t put = ::write(STDERR_FILENO, bytes, left);
        if (put > 0) {
            bytes += put;
            left -= static_cast<std::size_t>(put);
        } else if (put == 0 || errno != EINTR) {
            // Gives up silently, as there is nowhere left to report to; only an interrupted call
            // is repeated.
            return;
        }
    }
}
