/*
 * Both functions ask the system afresh on each call and share no state.
 */
#include "foundation/platform/processors.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

int availableProcessors()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    // Fails, for one, where the kernel's mask is larger than cpu_set_t.
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        return std::max(1, CPU_COUNT(&set));
    // hardware_concurrency may give 0 for an unknown count.
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

unsigned long long physicalMemory()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGE_SIZE);
    // sysconf gives -1 on failure, which the casts below would turn into a huge size.
    if (pages <= 0 || pageSize <= 0)
        return 0;
    // Widened before multiplying: 1048576 pages of 4096 bytes would overflow a 32-bit long.
    return static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(pageSize);
}
