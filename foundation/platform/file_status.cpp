#include "foundation/platform/file_status.h"

#include "foundation/platform/system_error.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

bool pathExists(const FileSystemObject& path)
{
    struct stat status;
    if (::stat(path.path().toStdString().c_str(), &status) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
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
    if (::access(folder.c_str(), W_OK | X_OK) != 0)
        throwSystemError(failure);
}
