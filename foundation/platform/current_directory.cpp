/*
 * Asks getcwd for the process's directory, retrying with larger buffers; drive lookups always
 * fail.
 */
#include "foundation/platform/current_directory.h"

#include "foundation/platform/system_error.h"

#include <cerrno>
#include <unistd.h>
#include <vector>

String currentDirectoryText()
{
    std::vector<char> buffer(256);
    for (;;) {
        if (::getcwd(buffer.data(), buffer.size()) != nullptr)
            return String(buffer.data());
        // ERANGE means only that the path did not fit: 256 bytes grow to 512, then 1024.
        if (errno != ERANGE)
            throwSystemError("Obtaining current directory");
        buffer.resize(buffer.size() * 2);
    }
}

String driveCurrentDirectoryText(int /*drive*/) { throw systemError("Setting current directory", ENOENT); }
