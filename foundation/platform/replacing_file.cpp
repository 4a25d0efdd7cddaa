#include "foundation/platform/replacing_file.h"

#include "foundation/platform/system_error.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void failWith(int code, const String& context)
{
    throw systemError(context, code);
}

std::string native(const String& s)
{
    return s.toStdString();
}

// The folder part of a path ("" for a bare name, "/" kept for the root) and
// its last name.
std::pair<std::string, std::string> split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// ".name-XXXXXX.ext": hidden, unique by six random characters, and ending
// as the final name does, for the programs that judge a file by its extension.
std::string temporaryName(const std::string& name)
{
    static constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    const std::size_t dot = name.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > 0;
    const std::string stem = hasExtension ? name.substr(0, dot) : name;
    const std::string extension = hasExtension ? name.substr(dot) : "";
    unsigned char random[6];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        for (unsigned char& r : random)
            r = static_cast<unsigned char>(std::rand());
    std::string unique;
    for (unsigned char r : random)
        unique += characters[r % (sizeof characters - 1)];
    return "." + stem + "-" + unique + extension;
}

int syncFile(const std::string& path, int flags)
{
    const int descriptor = ::open(path.c_str(), flags | O_CLOEXEC);
    if (descriptor == -1)
        return errno;
    const int result = ::fsync(descriptor) == 0 ? 0 : errno;
    ::close(descriptor);
    return result;
}

} // namespace

ReplacingFile::ReplacingFile(const String& path, const String& failureContext) : _path(path)
{
    const String context = failureContext.empty() ? String("Opening file ") + path : failureContext;
    std::string target = native(path);
    struct stat status;
    if (::lstat(target.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
        if (char* resolved = ::realpath(target.c_str(), nullptr)) {
            target = resolved;
            std::free(resolved);
        }
    }
    _target = String(std::string_view(target));
    if (::stat(target.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            failWith(EISDIR, context);
        if (!S_ISREG(status.st_mode)) {
            _temporary = _target;
            return;
        }
    }

    const auto [folder, name] = split(target);
    if (name.empty())
        failWith(EISDIR, context);
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = folder + temporaryName(name);
        int descriptor;
        do
            descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (descriptor == -1 && errno == EINTR);
        if (descriptor != -1) {
            ::close(descriptor);
            _temporary = String(std::string_view(temporary));
            return;
        }
        if (errno != EEXIST || attempt == 100)
            failWith(errno, context);
    }
}

ReplacingFile::~ReplacingFile()
{
    abandon();
}

void ReplacingFile::commit(bool sync, const String& failureContext)
{
    if (_settled)
        return;
    _settled = true;
    if (inPlace())
        return;
    const std::string temporary = native(_temporary);
    const std::string target = native(_target);
    int code = sync ? syncFile(temporary, O_RDONLY) : 0;
    if (code == 0 && ::rename(temporary.c_str(), target.c_str()) != 0)
        code = errno;
    if (code != 0) {
        ::unlink(temporary.c_str());
        failWith(code, failureContext.empty() ? "Renaming file " + _temporary + " to " + _path : failureContext);
    }
    if (sync) {
        const std::string folder = split(target).first;
        syncFile(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY);
    }
}

void ReplacingFile::abandon() noexcept
{
    if (_settled)
        return;
    _settled = true;
    if (!inPlace())
        ::unlink(native(_temporary).c_str());
}
