#pragma once
// The scheduling priority of the calling thread. Threads that many others
// wait for (a run's reader, the decoding of its video, its writer) work in
// series, while the workers share out whatever processors are left; a
// worker lowers its own priority a little so that those threads never wait
// for a processor behind it. The scheduler still gives the workers every
// processor that nothing else wants.

// Lowers the calling thread's priority by `steps` nice steps (each takes
// about a fifth of its share against a thread of the old priority); does
// nothing where the system refuses.
void lowerThreadPriority(int steps);
