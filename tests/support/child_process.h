#pragma once
// Programs run by the tests through the shell: quoting, a run with its
// exit status and its captured output, and whether a program is installed.
#include "tests/support/file_contents.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_support {

// `text` as one shell word, whatever characters it holds.
inline std::string shellQuoted(const std::string& text)
{
    std::string q = "'";
    for (char c : text)
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return q + "'";
}

struct Outcome
{
    int status;
    std::string out;
    std::string err;
};

// The outcome a run left in `directory` (.status, .stdout, .stderr), and
// those files removed again, so the directory holds only what the program
// wrote.
inline Outcome collectOutcome(const std::string& directory)
{
    const std::string base = directory + "/";
    Outcome outcome{std::stoi(readText(base + ".status")), readText(base + ".stdout"), readText(base + ".stderr")};
    for (const char* name : {".stdout", ".stderr", ".status"})
        std::filesystem::remove(base + name);
    return outcome;
}

// Runs `program` in `directory` with the given (already quoted) arguments;
// the files that catch its output are removed again, so the directory
// holds only what the program wrote.
inline Outcome runIn(const std::string& directory, const std::string& program, const std::string& arguments)
{
    const std::string command = "cd " + shellQuoted(directory) + " && " + shellQuoted(program) + " " + arguments
        + " >.stdout 2>.stderr; echo $? >.status";
    std::system(command.c_str());
    return collectOutcome(directory);
}

// Runs a shell command with its standard output caught in `outputFile`;
// the exit status and that output.
struct CommandResult
{
    int status;
    std::string output;
};

inline CommandResult runCommand(const std::string& command, const std::string& outputFile)
{
    const int status = std::system((command + " >" + shellQuoted(outputFile) + " 2>/dev/null").c_str());
    return {status, readText(outputFile)};
}

inline bool haveProgram(const std::string& name)
{
    return std::system(("command -v " + name + " >/dev/null 2>&1").c_str()) == 0;
}

} // namespace test_support

namespace test_support {

// Runs `program` in `directory` (arguments already quoted) and sends it
// `signalName` (INT, TERM) as soon as a file whose name contains
// `growingName` holds at least `bytes` bytes, so that the program is
// stopped in the middle of its work. Job control keeps the shell from
// starting it with SIGINT ignored. The exit status and the captured output.
inline Outcome interruptIn(const std::string& directory, const std::string& program, const std::string& arguments,
                           const std::string& signalName, const std::string& growingName, long bytes)
{
    const std::string script = "set -m; cd " + shellQuoted(directory) + " || exit 99; " + shellQuoted(program) + " "
        + arguments + " >.stdout 2>.stderr & pid=$!; "
        + "for i in $(seq 6000); do "
          "  f=$(find . -maxdepth 1 -name "
        + shellQuoted("*" + growingName + "*") + " -size +" + std::to_string(bytes / 1024)
        + "k | head -n 1); "
          "  [ -n \"$f\" ] && break; kill -0 $pid 2>/dev/null || break; sleep 0.01; "
          "done; kill -"
        + signalName + " $pid; wait $pid; echo $? >.status";
    std::system(("bash -c " + shellQuoted(script) + " 2>/dev/null").c_str());
    return collectOutcome(directory);
}

} // namespace test_support
