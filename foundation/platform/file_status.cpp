#include "foundation/platform/file_status.h"

#include <cerrno>
#include <string>
#include <sys/stat.h>

bool pathExists(const FileSystemObject& path)
{
    struct stat status;
    if (::stat(path.path().toStdString().c_str(), &status) == 0)
        return true;
    return errno != ENOENT && errno != ENOTDIR;
}
