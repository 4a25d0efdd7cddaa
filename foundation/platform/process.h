#pragma once
// Process-wide preparation before a program runs, and what the framework asks
// of the process itself.
class Process
{
public:
    // Descriptors 0, 1 and 2 that are closed are taken by /dev/null, so that
    // no file opened later lands on them; a write to a pipe whose reader has
    // gone fails with "Broken pipe" instead of killing the process, so the
    // failure is reported and files are finished; so is a write beyond the
    // file size limit (SIGXFSZ ignored: the write fails with EFBIG).
    static void prepare();
};
