/*
 * Finds the user's cache folder from the environment or account database, and creates folder
 * chains. Relative paths are passed over, so the result never depends on the working folder.
 */
#include "foundation/platform/user_folders.h"

#include <cstdlib>
#include <pwd.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

String userCacheFolder()
{
    const char* cache = std::getenv("XDG_CACHE_HOME");
    if (cache && cache[0] == '/')
        return String(std::string_view(cache));
    const char* home = std::getenv("HOME");
    if (!home || home[0] != '/') {
        const passwd* account = ::getpwuid(::getuid());
        home = account ? account->pw_dir : nullptr;
    }
    if (!home || home[0] != '/')
        return String();
    return String(std::string_view(std::string(home) + "/.cache"));
}

void makeUserFolders(const String& path)
{
    const std::string folder = path.toStdString();
    // Starts past a leading slash: "/a/b" makes "/a", then "/a/b". Existing folders merely make
    // mkdir fail, which is ignored.
    for (std::size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
        ::mkdir(folder.substr(0, slash).c_str(), 0700);
        if (slash == std::string::npos)
            return;
    }
}
