#pragma once
// Ctrl-C (SIGINT), termination requests (SIGTERM) and a closed terminal
// (SIGHUP, taken as a request to stop like SIGTERM). The program framework
// installs the handler before a program makes any file; from then on the
// first such signal only raises a flag: the long loops of the
// programs read it between fields, finish the field in hand, close their
// output properly and then throw `InterruptedException`, which the program
// framework reports as "Interrupted." with the shell's status for the signal
// (130, 143 or 129). A second signal ends the process at once, as it would have
// without the flag, so a run that is busy elsewhere (planning) can still be
// stopped.
#include "foundation/exception.h"

class Interruption
{
public:
    static void install();

    // The signal that asked to stop, 0 while none has.
    static int signal();
    static bool requested() { return signal() != 0; }

    // Throws `InterruptedException` when a signal has asked to stop.
    static void throwIfRequested();

    // As if the signal had arrived (tests), or back to no request.
    static void request(int signal);
    static void clear();
};

class InterruptedException : public Exception
{
public:
    explicit InterruptedException(int signal) : Exception("Interrupted."), _signal(signal) {}

    // The exit status a shell gives a process ended by the signal.
    int exitStatus() const { return 128 + _signal; }

private:
    int _signal;
};
