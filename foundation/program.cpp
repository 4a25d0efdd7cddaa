#include "foundation/program.h"

#include <cstring>
#include <limits>
#include <new>
#include <system_error>

#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/library_versions.h"
#include "foundation/platform/process.h"
#include "foundation/platform/system_error.h"

namespace {

struct ConsoleOutput
{
    FileSystemObject object;
    int handle;
    Stream stream;
};

// Filled once, on first use (normally by `start`), and kept to process exit.
const ConsoleOutput& consoleOutput()
{
    static const ConsoleOutput output = [] {
        const FileSystemObject object = Console();
        const int handle = FileDescriptor::standardOutput();
        return ConsoleOutput{object, handle, Stream::wrap(handle, object, false)};
    }();
    return output;
}

// Exit status of a run that ended in a failure.
constexpr int failureStatus = 1;

// Set when standard output carries data; the programs run on one thread.
bool failuresOnStandardError = false;

} // namespace

void ProgramBase::start(int argc, const char* const* argv) noexcept
{
    try {
        consoleOutput();
        Process::prepare();
        // Before any file is made, so that a signal never ends the process
        // between the making of a temporary file and its clean-up.
        Interruption::install();
    } catch (...) {
        _result = failureStatus;
        return;
    }
    try {
        _arguments = splitArguments(argc, argv);
        run();
    } catch (const InterruptedException& interrupted) {
        reportFailure(std::current_exception());
        _result = interrupted.exitStatus();
    } catch (...) {
        reportFailure(std::current_exception());
        _result = failureStatus;
    }
}

const Stream& ProgramBase::console() { return consoleOutput().stream; }

int ProgramBase::consoleHandle() { return consoleOutput().handle; }

const FileSystemObject& ProgramBase::consoleObject() { return consoleOutput().object; }

Array<String> ProgramBase::splitArguments(int argc, const char* const* argv)
{
    std::size_t total = 0;
    for (int i = 0; i < argc; ++i)
        total += std::strlen(argv[i]);
    if (total > static_cast<std::size_t>(std::numeric_limits<int>::max()))
        throw systemError(String("Parsing command line"), static_cast<int>(std::errc::argument_list_too_long));

    String all = String::allocate(static_cast<int>(total));
    unsigned char* bytes = all.writableData();
    Array<String> arguments(argc);
    int offset = 0;
    for (int i = 0; i < argc; ++i) {
        const int length = static_cast<int>(std::strlen(argv[i]));
        std::memcpy(bytes + offset, argv[i], static_cast<std::size_t>(length));
        arguments[i] = all.slice(offset, length);
        offset += length;
    }
    return arguments;
}

void ProgramBase::reportFailure(const std::exception_ptr& failure) noexcept
{
    try {
        String message;
        try {
            std::rethrow_exception(failure);
        } catch (const Exception& exception) {
            message = exception.message();
        } catch (const std::bad_alloc&) {
            message = systemText(systemCode::outOfMemory);
        } catch (const std::exception&) {
            message = systemText(systemCode::fail);
        }
        // Names and values from the command line or a file may hold line
        // feeds or terminal controls; the report stays one plain line. A
        // line break that ends a system text stays as it is.
        int end = message.length();
        while (end > 0 && (message[end - 1] == '\n' || message[end - 1] == '\r'))
            --end;
        message = escapedControls(message.slice(0, end)) + message.slice(end);
        if (failuresOnStandardError)
            FileDescriptor::writeStandardError(message + String("\n"));
        else if (consoleHandle() != FileDescriptor::none)
            console().write(message + String("\n"));
    } catch (...) {
        // Nothing is left to report with.
    }
}

void ProgramBase::reportFailuresOnStandardError() { failuresOnStandardError = true; }

bool ProgramBase::isHelpOption(const String& argument)
{
    return argument == String("--help") || argument == String("-h");
}

bool ProgramBase::isVersionOption(const String& argument) { return argument == String("--version"); }

String ProgramBase::versionText(const String& program)
{
    return program + " " + PROJECT_VERSION_TEXT + "\n" + ffmpegVersion() + "\n" + fftwVersion() + "\n";
}

void assertion(const String& message, bool condition)
{
    if (condition)
        return;
    String text("Assertion failed");
    if (message.length() != 0)
        text = text + String(": ") + message;
    FileDescriptor::writeStandardError(text + String("\n"));
}
