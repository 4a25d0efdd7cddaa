/*
 * Answers questions about paths before a program opens or creates the files. The checks ask the
 * file system by name and follow symbolic links, so each answer holds only for the moment of the
 * call, and opening the file can still fail later. They share no state.
 */
#include "foundation/platform/file_status.h"

#include "foundation/exception.h"
#include "foundation/platform/system_error.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool pathExists(const FileSystemObject& path)
{
    struct stat status;
    if (::stat(path.path().toStdString().c_str(), &status) == 0)
        return true;
    // ENOTDIR arises when a file stands where a folder is needed, as in "a.txt/b". A link whose
    // target is missing gives ENOENT and so counts as absent.
    return errno != ENOENT && errno != ENOTDIR;
}

void checkRegularFile(const FileSystemObject& path)
{
    struct stat status;
    if (::stat(path.path().toStdString().c_str(), &status) == 0 && !S_ISREG(status.st_mode))
        throw Exception(String("Not a regular file: ") + abbreviatedPath(path.path()));
}

namespace {

// The absolute path with links followed; for a name that does not exist,
// its folder's such path and the name.
std::string resolvedPath(const std::string& path)
{
    // Given a null buffer, realpath allocates the result with malloc, hence the free.
    if (char* resolved = ::realpath(path.c_str(), nullptr)) {
        std::string result = resolved;
        std::free(resolved);
        return result;
    }
    const std::size_t slash = path.rfind('/');
    // "out" gives the folder ".", "/out" gives "/", and "a/b/out" gives "a/b".
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char* resolved = ::realpath(folder.c_str(), nullptr);
    // With the folder missing too, nothing can be resolved and the path is compared as written.
    if (!resolved)
        return path;
    std::string result = resolved;
    std::free(resolved);
    return (result == "/" ? result : result + "/") + name;
}

} // namespace

bool sameFile(const String& a, const String& b)
{
    const std::string first = a.toStdString();
    const std::string second = b.toStdString();
    struct stat one, other;
    const bool firstExists = ::stat(first.c_str(), &one) == 0;
    const bool secondExists = ::stat(second.c_str(), &other) == 0;
    // Inode numbers repeat across file systems, so the device must match as well. Two hard links
    // to one file count as the same.
    if (firstExists && secondExists)
        return one.st_dev == other.st_dev && one.st_ino == other.st_ino;
    if (firstExists != secondExists)
        return false;
    return resolvedPath(first) == resolvedPath(second);
}

void checkCanCreate(const FileSystemObject& path, const String& context)
{
    const String failure = context + String(" : ") + path.path();
    struct stat status;
    if (::stat(path.path().toStdString().c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        throw systemError(failure, EISDIR);
    const std::string folder = path.parent().path().toStdString();
    if (::stat(folder.c_str(), &status) != 0)
        throwSystemError(failure);
    if (!S_ISDIR(status.st_mode))
        throw systemError(failure, ENOTDIR);
    // Adding a name to a folder takes both write and search permission.
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throwSystemError(failure);
}
