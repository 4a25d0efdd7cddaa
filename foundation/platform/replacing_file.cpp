#include "foundation/platform/replacing_file.h"

#include "foundation/exception.h"
#include "foundation/platform/system_error.h"

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

[[noreturn]] void failWith(int code, const String& context) { throw systemError(context, code); }

std::string native(const String& s) { return s.toStdString(); }

String text(const std::string& s) { return String(std::string_view(s)); }

// The folder part of a path ("" for a bare name, "/" kept for the root) and
// its last name.
std::pair<std::string, std::string> split(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The longest name a folder takes; Linux file systems allow 255 bytes.
std::size_t longestName(const std::string& folder)
{
    const long limit = ::pathconf(folder.empty() ? "." : folder.c_str(), _PC_NAME_MAX);
    return limit > 0 ? static_cast<std::size_t>(limit) : 255;
}

// A temporary name is ".STEM-PID-XXXX.EXT": hidden, unique by the process id
// and four random characters, and ending as the final name does, for the
// programs that judge a file by its extension. The stem is shortened so that
// the whole stays within the folder's longest name.
struct TemporaryPattern
{
    std::string prefix; // ".STEM-"
    std::string extension; // ".EXT" or ""

    TemporaryPattern(const std::string& name, std::size_t longest)
    {
        const std::size_t dot = name.rfind('.');
        const bool hasExtension = dot != std::string::npos && dot > 0;
        std::string stem = hasExtension ? name.substr(0, dot) : name;
        extension = hasExtension ? name.substr(dot) : "";
        // ".", "-", up to 10 digits of the process id, "-" and 4 characters.
        constexpr std::size_t added = 1 + 1 + 10 + 1 + uniqueLength;
        const std::size_t room = longest > added + extension.size() ? longest - added - extension.size() : 0;
        if (stem.size() > room)
            stem.resize(room);
        prefix = "." + stem + "-";
    }

    std::string name(long process) const
    {
        static constexpr char characters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
        unsigned char random[uniqueLength];
        if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
            for (unsigned char& r : random)
                r = static_cast<unsigned char>(std::rand());
        std::string unique;
        for (unsigned char r : random)
            unique += characters[r % (sizeof characters - 1)];
        return prefix + std::to_string(process) + "-" + unique + extension;
    }

    // The process id in a name of this pattern, or 0 for another name.
    long processOf(const std::string& candidate) const
    {
        if (candidate.compare(0, prefix.size(), prefix) != 0 || candidate.size() < prefix.size() + extension.size()
            || candidate.compare(candidate.size() - extension.size(), extension.size(), extension) != 0)
            return 0;
        const std::string middle = candidate.substr(prefix.size(), candidate.size() - prefix.size() - extension.size());
        const std::size_t dash = middle.find('-');
        if (dash == 0 || dash == std::string::npos || dash > 10 || middle.size() != dash + 1 + uniqueLength)
            return 0;
        long process = 0;
        for (std::size_t i = 0; i < dash; ++i) {
            if (middle[i] < '0' || middle[i] > '9')
                return 0;
            process = process * 10 + (middle[i] - '0');
        }
        return process;
    }

    static constexpr std::size_t uniqueLength = 4;
};

bool processAlive(long process)
{
    return process > 0 && process <= INT_MAX && (::kill(static_cast<pid_t>(process), 0) == 0 || errno != ESRCH);
}

// Removes the temporary files of this pattern that a run ended without
// clean-up (killed, or a second signal) left in the folder: those whose
// process is gone and whose lock nobody holds. A file of a live process is
// never touched, even if the process id was given to another program since.
void removeAbandoned(const std::string& folder, const TemporaryPattern& pattern)
{
    DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!directory)
        return;
    while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        const long process = pattern.processOf(name);
        if (process == 0 || processAlive(process))
            continue;
        const std::string path = folder + name;
        const int descriptor = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (descriptor == -1)
            continue;
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode) && ::flock(descriptor, LOCK_EX | LOCK_NB) == 0)
            ::unlink(path.c_str());
        ::close(descriptor);
    }
    ::closedir(directory);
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

// The absolute form of a path whose last name need not exist: its folder
// resolved, the name appended; the path as it is when its folder cannot be
// resolved (creating the file then reports why).
std::string absoluteOf(const std::string& path)
{
    const auto [folder, name] = split(path);
    char* resolved = ::realpath(folder.empty() ? "." : folder.c_str(), nullptr);
    if (!resolved)
        return path;
    std::string absolute = resolved;
    std::free(resolved);
    if (absolute.back() != '/')
        absolute += '/';
    return absolute + name;
}

} // namespace

String ReplacingFile::resolvedTarget(const String& path, const String& failureContext)
{
    const String context = failureContext.empty() ? String("Opening file ") + path : failureContext;
    const std::string given = native(path);
    // "sub/" names a folder, never a file called "sub".
    if (given.empty() || given.back() == '/')
        failWith(EISDIR, context);
    struct stat status;
    if (::lstat(given.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
        return text(absoluteOf(given));
    char* resolved = ::realpath(given.c_str(), nullptr);
    if (!resolved) {
        const int code = errno;
        if (code == ENOENT)
            throw Exception(context + String(" : the symbolic link leads to no file"));
        failWith(code, context);
    }
    std::string target = resolved;
    std::free(resolved);
    return text(target);
}

ReplacingFile::ReplacingFile(const String& path, const String& failureContext) : _path(path)
{
    const String context = failureContext.empty() ? String("Opening file ") + path : failureContext;
    _target = resolvedTarget(path, context);
    const std::string target = native(_target);
    struct stat status;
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
    const TemporaryPattern pattern(name, longestName(folder));
    removeAbandoned(folder, pattern);
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = folder + pattern.name(static_cast<long>(::getpid()));
        int descriptor;
        do
            descriptor = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        while (descriptor == -1 && errno == EINTR);
        if (descriptor != -1) {
            // Held until the file is settled: the lock says it is in use.
            ::flock(descriptor, LOCK_EX | LOCK_NB);
            _lock = descriptor;
            _temporary = text(temporary);
            return;
        }
        if (errno != EEXIST || attempt == 100)
            failWith(errno, context);
    }
}

ReplacingFile::~ReplacingFile() { abandon(); }

void ReplacingFile::release() noexcept
{
    if (_lock != -1)
        ::close(_lock);
    _lock = -1;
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
    release();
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
    release();
}
