#pragma once
// The program framework. Each program defines a class `Program` derived from
// `ProgramBase`, overrides `run`, and lets `PROGRAM_MAIN(Program)` define its
// `main`. The framework sets up the console stream, lays the command-line
// arguments out as slices of one shared string, calls `run`, and reports a
// failure that leaves `run` as its message plus one line feed on standard
// output (standard error once a program has given standard output to its
// data). The exit status is the program's result: 0 unless it sets another,
// 1 after a failure. Both programs answer the same options in their first
// argument: --help (or -h) and --version.
#include <exception>

#include "foundation/array.h"
#include "foundation/file_system_object.h"
#include "foundation/handle.h"
#include "foundation/stream.h"
#include "foundation/string.h"

class ProgramBase : public Uncopyable
{
public:
    ProgramBase() = default;
    virtual ~ProgramBase() = default;

    virtual void run() = 0;

    // Sets up the console, splits the arguments and runs; never throws.
    void start(int argc, const char* const* argv) noexcept;

    const Array<String>& arguments() const { return _arguments; }
    int result() const { return _result; }
    void setResult(int result) { _result = result; }

    // The console output: a stream over standard output that never closes
    // it, its descriptor (`FileDescriptor::none` without standard output) and
    // its path object, whose text is "(console)".
    static const Stream& console();
    static int consoleHandle();
    static const FileSystemObject& consoleObject();

    // The arguments as one string holding all their bytes, each element a
    // slice of it (short ones inline). Element 0 is the program name.
    static Array<String> splitArguments(int argc, const char* const* argv);

    // Writes the message of a failure (an `Exception`; out of memory and the
    // other standard exceptions as their system texts) and one line feed to
    // the console. Anything else, and any failure of the report, is dropped.
    static void reportFailure(const std::exception_ptr& failure) noexcept;
    // From here on failures are reported on standard error: standard output
    // carries the program's data (a video stream), which a message would spoil.
    static void reportFailuresOnStandardError();

    // The options of the first argument. A file of such a name is still
    // reached by a path that says more ("./--help").
    static bool isHelpOption(const String& argument);
    static bool isVersionOption(const String& argument);
    // The program's name and the project version, then the FFmpeg and FFTW
    // libraries it runs with, one line each.
    static String versionText(const String& program);

protected:
    Array<String> _arguments;
    int _result = 0;
};

// Shows "Assertion failed" (+ ": " + message) on standard error when the
// condition is false; the program goes on either way.
void assertion(const String& message, bool condition);

// The whole of a program's `main`: construct, start, exit with the result.
template <class P> int runProgram(int argc, const char* const* argv) noexcept
{
    try {
        P program;
        program.start(argc, argv);
        return program.result();
    } catch (...) {
        ProgramBase::reportFailure(std::current_exception());
        return 1;
    }
}

#define PROGRAM_MAIN(P)                                                                                                \
    int main(int argc, char** argv) { return runProgram<P>(argc, argv); }
