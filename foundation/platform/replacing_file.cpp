#include "foundation/platform/replacing_file.h"

#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/system_error.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char* context, const FileSystemObject& path, int code)
{
    throw systemError(String(context) + path.systemPath(), code);
}

// ".name.XXXXXX.ext": the last extension of the name stays the last one.
std::string temporaryName(const std::string& name)
{
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot != 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : std::string();
    return "." + stem + ".XXXXXX" + extension;
}

// The creation mode of an ordinary new file (0666 less the umask), which
// mkstemp's 0600 would otherwise narrow.
mode_t ordinaryMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

} // namespace

ReplacingFile::ReplacingFile(const FileSystemObject& target) : _target(target)
{
    const std::string finalPath = target.systemPath().toStdString();
    struct stat status;
    if (::stat(finalPath.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            fail("Opening file ", target, EISDIR);
        if (!S_ISREG(status.st_mode)) {
            // A device or a pipe is written as it is; there is nothing to
            // replace (and a device node must never be renamed over).
            _descriptor = FileDescriptor::openWrite(target);
            _temporary = target;
            _direct = true;
            return;
        }
    }
    // A link is followed: the file it names is replaced, the link stays.
    std::string place = finalPath;
    if (char* resolved = ::realpath(finalPath.c_str(), nullptr)) {
        place = resolved;
        std::free(resolved);
    }
    const std::size_t slash = place.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : place.substr(0, slash);
    const std::string name = temporaryName(slash == std::string::npos ? place : place.substr(slash + 1));
    std::string pattern = folder + "/" + name;
    const int suffix = static_cast<int>(name.size() - name.find(".XXXXXX") - 7);
    const int descriptor = ::mkostemps(pattern.data(), suffix, O_CLOEXEC);
    if (descriptor == -1)
        fail("Opening file ", target, errno);
    _descriptor = descriptor;
    ::fchmod(_descriptor, ordinaryMode());
    _temporary = FileSystemObject(String(std::string_view(pattern)));
    _place = String(std::string_view(place));
}

ReplacingFile::~ReplacingFile()
{
    closeDescriptor();
    if (!_inPlace && !_direct)
        ::unlink(_temporary.path().toStdString().c_str());
}

void ReplacingFile::truncate(std::uint64_t length)
{
    if (!_direct && _descriptor != -1 && ::ftruncate(_descriptor, static_cast<off_t>(length)) != 0)
        fail("Writing file ", _target, errno);
}

void ReplacingFile::closeDescriptor()
{
    if (_descriptor == -1)
        return;
    FileDescriptor::close(_descriptor);
    _descriptor = -1;
}

void ReplacingFile::putInPlace()
{
    if (_inPlace)
        return;
    closeDescriptor();
    if (!_direct && ::rename(_temporary.path().toStdString().c_str(), _place.toStdString().c_str()) != 0)
        fail("Writing file ", _target, errno);
    _inPlace = true;
}
