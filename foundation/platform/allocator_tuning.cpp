#include "foundation/platform/allocator_tuning.h"

#include <malloc.h>

namespace {

// The largest block the allocator may take from a heap (its own limit on
// 64-bit systems is 32 MiB); larger ones are still mapped on their own.
constexpr int heapBlockLimit = 32 * 1024 * 1024;

// Free memory at a heap's top that is kept rather than given back: a whole
// set of a worker's buffers, so that a run's steady state neither grows nor
// shrinks the heaps.
constexpr int keptFreeMemory = 64 * 1024 * 1024;

} // namespace

void keepLargeBlocksInHeaps()
{
    // Setting either also stops the allocator from adjusting them itself.
    mallopt(M_MMAP_THRESHOLD, heapBlockLimit);
    mallopt(M_TRIM_THRESHOLD, keptFreeMemory);
}
