/*
 * Checks how a program splits its arguments, reports failures and exits. The argument and console
 * tests call ProgramBase directly, while the run tests start a separate probe program, because
 * exit statuses, closed descriptors and signals have to be seen from outside the process. For
 * those, runProbe() wires the child's output to pipes, collects both streams through drain(), then
 * reaps the child and hands back a ChildRun to compare. The first argument given to the probe
 * selects its behaviour.
 */
#include "foundation/program.h"

#include <cerrno>
#include <csignal>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

// Passed to posix_spawn so that the child gets this process's environment; POSIX leaves the
// declaration to the program.
extern char** environ;

namespace {

std::string text(const String& s) { return s.toStdString(); }

// How the child's standard output is set up.
enum class Output { captured, closed, readerGone };

// The defaults stand for a child that did not exit by itself: one ended by a signal keeps exited
// false and status -1.
struct ChildRun
{
    bool exited = false;
    int status = -1;
    std::string out;
    std::string err;
};

// Takes over the descriptor: reads to the end of the data and closes it. An interrupted read is
// retried, while another error ends the loop with what has arrived so far. The end is seen only
// when no process holds the write end any more.
std::string drain(int descriptor)
{
    std::string all;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(descriptor, buffer, sizeof buffer);
        if (got > 0)
            all.append(buffer, static_cast<std::size_t>(got));
        else if (got == 0 || errno != EINTR)
            break;
    }
    ::close(descriptor);
    return all;
}

// Runs the probe to its end and returns its output and exit status. Blocks until the child has
// closed both streams and has been reaped.
ChildRun runProbe(const std::vector<std::string>& arguments, Output output = Output::captured)
{
    int out[2], err[2];
    EXPECT_EQ(::pipe(out), 0);
    EXPECT_EQ(::pipe(err), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // File actions run in the child in the order added. With closed, descriptor 1 does not exist
    // in the child at all, which differs from a pipe without a reader.
    if (output == Output::closed)
        posix_spawn_file_actions_addclose(&actions, 1);
    else
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    // Closed before the spawn, so the child's very first write already finds no reader, whatever
    // the timing.
    if (output == Output::readerGone)
        ::close(out[0]);

    std::vector<char*> argv;
    std::string program = FRAMEWORK_PROBE_PATH;
    argv.push_back(program.data());
    // argv needs writable char pointers, so the strings are copied. The vector must not grow after
    // the pointers are taken.
    std::vector<std::string> copies = arguments;
    for (std::string& argument : copies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    pid_t child = -1;
    const int spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    // Next the parent gives up its own write ends; while it held them, drain() would wait forever.
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    ChildRun run;
    EXPECT_EQ(spawned, 0);
    // Draining comes before waitpid because a child blocked on a full pipe would not exit.
    if (output != Output::readerGone)
        run.out = drain(out[0]);
    run.err = drain(err[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) == -1 && errno == EINTR) {}
    // WEXITSTATUS has a meaning only when WIFEXITED holds.
    run.exited = WIFEXITED(status);
    run.status = run.exited ? WEXITSTATUS(status) : -1;
    return run;
}

} // namespace

TEST(ProgramArguments, AreSlicesOfOneSharedString)
{
    const char* argv[] = {"/usr/bin/cvdecode", "clip.ntsc", "a b", "", "caf\xC3\xA9", "clips/some long name"};
    const Array<String> arguments = ProgramBase::splitArguments(6, argv);
    ASSERT_EQ(arguments.count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text(arguments[i]), argv[i]);
    // Arguments of more than 8 bytes point into one string, one after another.
    const unsigned char* first = arguments[0].data();
    // "/usr/bin/cvdecode" has 17 bytes, so the next argument starts at offset 17 with no separator
    // between them.
    EXPECT_EQ(arguments[1].data(), first + 17);
    // The short arguments still take up room in the shared string: 17 + 9 + 3 + 0 + 5 puts the
    // last one at offset 34.
    EXPECT_EQ(arguments[5].data(), first + 17 + 9 + 3 + 0 + 5);
    // Short ones are held inline.
    EXPECT_NE(arguments[2].data(), first + 26);
}

TEST(ProgramArguments, ProgramNameAloneGivesOneElement)
{
    const char* argv[] = {"cvencode"};
    const Array<String> arguments = ProgramBase::splitArguments(1, argv);
    ASSERT_EQ(arguments.count(), 1);
    EXPECT_EQ(text(arguments[0]), "cvencode");
}

// Reports of exceptions are expected on standard output with status 1, assertion texts on standard
// error. A failed assertion does not end the run, hence "continued" and status 0.
TEST(ProgramRun, ReportsAndExits)
{
    struct Case
    {
        std::vector<std::string> arguments;
        std::string out;
        std::string err;
        int status;
    };
    const Case cases[] = {
        {{"echo", "clip.ntsc", "two words", "caf\xC3\xA9"}, "clip.ntsc\ntwo words\ncaf\xC3\xA9\n", "", 0},
        {{}, "", "", 0},
        {{"throw", "Opening file x : No such file or directory"},
         "Opening file x : No such file or directory\n",
         "",
         1},
        // The message's own line break stays, and exactly one line feed follows.
        {{"throw", "System text\r\n"}, "System text\r\n\n", "", 1},
        // Controls anywhere else are shown escaped, so the report stays one line.
        {{"throw", "Opening file a\nb\x1b[2J\tc : No such file"},
         "Opening file a\\nb\\x1B[2J\\tc : No such file\n",
         "",
         1},
        {{"throw", ""}, "\n", "", 1},
        {{"out-of-memory"}, "Cannot allocate memory\n", "", 1},
        {{"standard-exception"}, "Unspecified error\n", "", 1},
        {{"foreign"}, "", "", 1},
        {{"assert"}, "continued\n", "Assertion failed\n", 0},
        {{"assert", "width > 0"}, "continued\n", "Assertion failed: width > 0\n", 0},
    };
    for (const Case& c : cases) {
        // The case without arguments has no element 0 to name it by.
        SCOPED_TRACE(c.arguments.empty() ? std::string("(none)") : c.arguments[0]);
        const ChildRun run = runProbe(c.arguments);
        ASSERT_TRUE(run.exited);
        EXPECT_EQ(run.status, c.status);
        EXPECT_EQ(run.out, c.out);
        EXPECT_EQ(run.err, c.err);
    }
}

// A report that cannot be written is dropped, not moved to standard error, and the status still
// tells of the failure.
TEST(ProgramRun, WithoutStandardOutputReportsNothing)
{
    const ChildRun failed = runProbe({"throw", "lost"}, Output::closed);
    ASSERT_TRUE(failed.exited);
    EXPECT_EQ(failed.status, 1);
    EXPECT_EQ(failed.err, "");

    const ChildRun quiet = runProbe({"assert", "still shown"}, Output::closed);
    ASSERT_TRUE(quiet.exited);
    EXPECT_EQ(quiet.err, "Assertion failed: still shown\n");
}

// SIGPIPE's default action would end the child by signal, leaving exited false; a normal exit with
// status 1 is required instead.
TEST(ProgramRun, ReaderOfStandardOutputGoneIsAFailureNotASignal)
{
    const ChildRun run = runProbe({"echo", "nobody reads this"}, Output::readerGone);
    ASSERT_TRUE(run.exited);
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "");
}

TEST(ProgramConsole, IsTheNonOwningStreamOverStandardOutput)
{
    EXPECT_EQ(text(ProgramBase::consoleObject().path()), "(console)");
    EXPECT_EQ(ProgramBase::console().path(), ProgramBase::consoleObject());
    EXPECT_EQ(ProgramBase::consoleHandle(), ProgramBase::console().descriptor());
}
