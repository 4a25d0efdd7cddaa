#pragma once
// Tunes the C library's allocator for a run whose threads allocate and free
// buffers of several megabytes each (images, sample blocks, encoded frames).
// By default each such buffer is a mapping of its own, made and unmapped
// one by one: every unmapping interrupts each processor that runs one of the
// process's threads, and faults on new mappings queue behind the address
// space's lock, so that threads starting together mostly wait for each
// other. Kept in the allocator's heaps, the buffers' pages are reused.
void keepLargeBlocksInHeaps();
