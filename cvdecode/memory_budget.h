#pragma once
// What the memory of the machine allows a cvdecode run: the images of one
// worker (two renderers' float images and the samples of its records) are
// sized by the picture's settings, and a count of workers multiplies them.
// The run asks before it makes any of them, so that settings the memory
// cannot hold are refused with the settings named, not met by a failed
// allocation in the middle of the run.
class MemoryBudget
{
public:
    // Refuses a worker needing more than half of `memory`, and a count of
    // workers asked for (threads above 1) needing more than a quarter of
    // it; threads 0 takes as many as fit. A memory of 0 (unknown) allows
    // anything.
    static void check(int threads, unsigned long long perWorker, unsigned long long memory);
    // The workers of that size a quarter of the memory holds, at least 1.
    static int workersThatFit(unsigned long long perWorker, unsigned long long memory);
};
