/*
 * Turns one worker's byte count and the machine's memory into a worker limit or an exception. The
 * check weighs a single worker against half the memory first, then an explicit count against the
 * quarter that workersThatFit divides up. Nothing is kept between calls.
 */
#include "cvdecode/memory_budget.h"

#include "foundation/exception.h"
#include "foundation/string.h"

#include <algorithm>
#include <string>

namespace {

String megabytes(unsigned long long bytes)
{
    // Rounds up: 1 byte shows as 1 MB, 1048577 bytes as 2 MB.
    return String(std::string_view(std::to_string((bytes + (1ULL << 20) - 1) >> 20))) + String(" MB");
}

} // namespace

int MemoryBudget::workersThatFit(unsigned long long perWorker, unsigned long long memory)
{
    if (memory == 0 || perWorker == 0)
        return 0x7FFFFFFF;
    // With 16 GB and 3 GB each, 4 / 3 gives 1; the clamp also keeps the cast within int.
    return static_cast<int>(std::clamp<unsigned long long>(memory / 4 / perWorker, 1, 0x7FFFFFFF));
}

void MemoryBudget::check(int threads, unsigned long long perWorker, unsigned long long memory)
{
    if (memory == 0 || perWorker == 0)
        return;
    if (perWorker > memory / 2)
        throw Exception(String("The settings zoom, aspectRatio, overscan, scanlineProfile, horizontalProfile, "
                               "scanlineWidth, horizontalLobes, verticalLobes and subPixelSeparation need ")
                        + megabytes(perWorker) + String(" for the tube's images, more than half of this machine's ")
                        + megabytes(memory) + String("."));
    const int fit = workersThatFit(perWorker, memory);
    // One worker may take between a quarter and half of the memory, since fit is at least 1.
    if (threads > 1 && threads > fit)
        throw Exception(String("The setting threads asks for ") + decimal(threads) + String(" workers of ")
                        + megabytes(perWorker) + String(" each; a quarter of this machine's ") + megabytes(memory)
                        + String(" holds ") + decimal(fit) + String("."));
}
