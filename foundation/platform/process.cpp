#include "foundation/platform/process.h"

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

void Process::prepare()
{
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        if (::fcntl(descriptor, F_GETFD) != -1)
            continue;
        // Opening gives the lowest free descriptor, which is this one.
        const int placeholder = ::open("/dev/null", O_RDWR);
        if (placeholder != -1 && placeholder != descriptor)
            ::close(placeholder);
    }
    std::signal(SIGPIPE, SIG_IGN);
    // A file size limit makes the write fail with EFBIG, which is reported
    // and leaves a finished file, instead of ending the process mid-write.
    std::signal(SIGXFSZ, SIG_IGN);
}
