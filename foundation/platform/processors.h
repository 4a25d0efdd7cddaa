#pragma once
// How many processors this process may run on: those of its CPU affinity
// mask (sched_getaffinity), or the machine's count where the mask cannot be
// read; at least 1.
int availableProcessors();

// The machine's physical memory in bytes (0 where it cannot be read).
unsigned long long physicalMemory();
