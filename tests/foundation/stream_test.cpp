/*
 * Checks a stream over a file descriptor: opening, exact-length reads and writes, whole-file
 * reading, ownership of the descriptor and the wording of failures. Regular files come from the
 * StreamFiles fixture and its temporary directory, while Pipe and InterruptingSignal provoke short
 * transfers and interrupted calls. Failures are compared as text through messageOf(), which yields
 * "no failure" when nothing is thrown. Tests with a second thread join it before looking at what
 * it wrote and before the pipe and the signal handler go away.
 */
#include "foundation/stream.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pthread.h>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/exception.h"
#include "tests/support/failure.h"
#include "tests/support/temporary_directory.h"

namespace {

namespace fs = std::filesystem;

std::string text(const String& s) { return s.toStdString(); }

// Goes through a string_view so that the length travels with the data and a zero byte does not end
// it.
String bytes(const std::string& s) { return String(std::string_view(s)); }

FileSystemObject pathOf(const fs::path& path) { return FileSystemObject(bytes(path.string())); }

// The fixed seed gives the same bytes on each run, so a mismatch can be reproduced. The values
// cover the whole byte range, zero bytes and line breaks included.
std::string pattern(std::size_t n)
{
    std::string s(n, '\0');
    std::mt19937 generator(7);
    for (char& c : s)
        c = static_cast<char>(generator());
    return s;
}

class StreamFiles : public testing::Test
{
protected:
    // The unnamed ofstream is destroyed at the end of its statement, so the content is on file
    // before the path is returned. An existing file of that name is emptied first.
    fs::path file(const std::string& name, const std::string& content) const
    {
        const fs::path path = directory / name;
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    // Must be declared before directory, which is initialised from it.
    const test_support::TemporaryDirectory temporary;
    const fs::path directory = temporary.path();
};

// Owns both ends of a pipe. An end set to -1 counts as closed or handed over, and the destructor
// leaves it alone.
struct Pipe
{
    Pipe() { EXPECT_EQ(::pipe(ends), 0); }
    ~Pipe()
    {
        closeReader();
        closeWriter();
    }
    void closeReader()
    {
        // The member becomes -1 as the number is passed to close, so a second call does nothing.
        // Closing the number twice could hit an unrelated descriptor that has since received it.
        if (ends[0] != -1)
            ::close(std::exchange(ends[0], -1));
    }
    void closeWriter()
    {
        if (ends[1] != -1)
            ::close(std::exchange(ends[1], -1));
    }
    int ends[2] = {-1, -1};
};

} // namespace

TEST_F(StreamFiles, WritesAndReadsBackAFile)
{
    const std::string data = pattern(300000);
    const FileSystemObject path = pathOf(directory / "field.ntsc");
    {
        // The scope ends the only owner of the descriptor, closing the file before it is opened
        // for reading. The two writes cover both overloads and must join without a gap.
        const Stream out = Stream::openWrite(path);
        out.write(bytes(data.substr(0, 1000)));
        out.write(data.data() + 1000, data.size() - 1000);
    }
    const Stream in = Stream::openRead(path);
    EXPECT_EQ(in.length(), data.size());
    std::string back(data.size(), '\0');
    in.read(back.data(), back.size());
    EXPECT_EQ(back, data);
    EXPECT_EQ(text(Stream::contents(path)), data);
}

TEST_F(StreamFiles, ReadingPastTheEndFailsWithoutSystemText)
{
    const FileSystemObject path = pathOf(file("short", "abcdef"));
    const std::string expected = "End of file reading file " + (directory / "short").string();
    char buffer[8];
    // Reading exactly the 6 bytes present succeeds; the end of the file becomes a failure only
    // with the next byte asked for.
    const Stream exact = Stream::openRead(path);
    exact.read(buffer, 6);
    EXPECT_EQ(std::string(buffer, 6), "abcdef");
    EXPECT_EQ(messageOf([&] { exact.read(buffer, 1); }), expected);

    const Stream over = Stream::openRead(path);
    // Asking for 7 of 6 bytes fails as a whole: a partly filled request is not a success.
    EXPECT_EQ(messageOf([&] { over.read(buffer, 7); }), expected);
    over.read(buffer, 0); // no call, no failure
}

TEST_F(StreamFiles, OpeningAMissingFileNamesFileAndSystemText)
{
    const fs::path missing = directory / "missing.ntsc";
    EXPECT_EQ(messageOf([&] { Stream::openRead(pathOf(missing)); }),
              "Opening file " + missing.string() + " : No such file or directory");
    EXPECT_EQ(messageOf([&] { Stream::contents(pathOf(missing)); }),
              "Opening file " + missing.string() + " : No such file or directory");
    const fs::path noDirectory = directory / "none" / "out.ntsc";
    EXPECT_EQ(messageOf([&] { Stream::openWrite(pathOf(noDirectory)); }),
              "Opening file " + noDirectory.string() + " : No such file or directory");
}

TEST_F(StreamFiles, OpenWriteEmptiesAnExistingFile)
{
    const fs::path path = file("old", "previous content");
    // The returned stream is dropped at once, so the emptying comes from opening alone, without a
    // write.
    Stream::openWrite(pathOf(path));
    EXPECT_EQ(fs::file_size(path), 0u);
}

TEST_F(StreamFiles, ContentsOfAnEmptyFileIsEmpty)
{
    EXPECT_EQ(Stream::contents(pathOf(file("empty", ""))).length(), 0);
}

// 2^31 is the first length beyond a signed 32-bit int. 2^32 + 1 cut to 32 bits would look like 1
// byte, so it shows that the check uses the full length.
TEST_F(StreamFiles, ContentsRefusesFilesOfTwoGigabytesOrMore)
{
    // Sparse files: no data blocks are written.
    for (const std::uintmax_t size : {std::uintmax_t(1) << 31, (std::uintmax_t(1) << 32) + 1}) {
        const fs::path path = file("big", "");
        fs::resize_file(path, size);
        EXPECT_EQ(Stream::openRead(pathOf(path)).length(), size);
        EXPECT_EQ(messageOf([&] { Stream::contents(pathOf(path)); }), "2Gb or more in file " + path.string());
    }
}

TEST_F(StreamFiles, SystemFailuresOfReadAndWriteNameTheFile)
{
    // On Linux a directory can be opened for reading; the failure comes with the first read, hence
    // "Reading file" and not "Opening file".
    const Stream directoryStream = Stream::openRead(pathOf(directory));
    char buffer[4];
    EXPECT_EQ(messageOf([&] { directoryStream.read(buffer, 4); }),
              "Reading file " + directory.string() + " : Is a directory");

    // Every write to /dev/full fails with ENOSPC.
    const Stream full = Stream::openWrite(pathOf("/dev/full"));
    EXPECT_EQ(messageOf([&] { full.write(bytes("x")); }), "Writing file /dev/full : No space left on device");
    // The stream stays usable; an empty write makes no call at all.
    full.write(String());
}

TEST(Stream, WrappedDescriptorIsClosedOnlyWhenOwned)
{
    Pipe pipe;
    const int reader = pipe.ends[0];
    {
        const Stream borrowed = Stream::wrap(reader, pathOf("/borrowed"), false);
    }
    // fcntl with F_GETFD fails on a closed descriptor, so it tells whether the number is still
    // open.
    EXPECT_NE(::fcntl(reader, F_GETFD), -1);
    {
        const Stream owner = Stream::wrap(reader, pathOf("/owned"), true);
        // The stream owns the descriptor from here on, so Pipe must forget it or it would be
        // closed twice.
        pipe.ends[0] = -1;
        // Copies share one descriptor: dropping one of three leaves it open, and it closes when
        // the last of them goes.
        Stream copy = owner;
        {
            const Stream drop = owner;
        }
        EXPECT_NE(::fcntl(reader, F_GETFD), -1);
    }
    EXPECT_EQ(::fcntl(reader, F_GETFD), -1);
}

// Wrapping no descriptor is allowed, and so is an empty write; the failure waits for the first
// real byte.
TEST(Stream, NoDescriptorFailsOnlyWhenBytesAreWritten)
{
    const Stream none = Stream::wrap(FileDescriptor::none, pathOf("/console"), true);
    none.write(String());
    EXPECT_EQ(messageOf([&] { none.write(bytes("x")); }), "Writing file /console : Bad file descriptor");
}

TEST(StreamPipes, ClosedWriterReadsAsTheEndOfTheData)
{
    Pipe pipe;
    const Stream in = Stream::wrap(pipe.ends[0], pathOf("/pipe"), false);
    ASSERT_EQ(::write(pipe.ends[1], "abc", 3), 3);
    // Bytes already in the pipe stay readable after the writer closes; the end of the data shows
    // only once they are consumed.
    pipe.closeWriter();
    char buffer[8];
    in.read(buffer, 3);
    EXPECT_EQ(std::string(buffer, 3), "abc");
    EXPECT_EQ(messageOf([&] { in.read(buffer, 1); }), "End of file reading file /pipe");
}

// A single read() must gather the full 1048576 bytes, which arrive as ten pieces of 100000 and one
// of 48576.
TEST(StreamPipes, RequestsGatherShortTransfers)
{
    const std::string data = pattern(1 << 20); // far more than a pipe holds
    Pipe toReader;
    const Stream in = Stream::wrap(toReader.ends[0], pathOf("/in"), false);
    std::thread writer([&] {
        // Small pieces with pauses: each read call sees only part of the request.
        for (std::size_t at = 0; at < data.size(); at += 100000) {
            const std::size_t n = std::min<std::size_t>(100000, data.size() - at);
            Stream::wrap(toReader.ends[1], pathOf("/out"), false).write(data.data() + at, n);
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        toReader.closeWriter();
    });
    std::string back(data.size(), '\0');
    in.read(back.data(), back.size());
    writer.join();
    EXPECT_EQ(back, data);
}

// While alive, SIGUSR1 interrupts blocked calls of the thread it is sent to
// (no automatic restart), so that they return EINTR or a short count.
class InterruptingSignal
{
public:
    InterruptingSignal()
    {
        // The empty handler replaces SIGUSR1's default action, which would end the process. The
        // setting holds for the whole process, so the former one is kept and put back.
        struct sigaction action = {};
        action.sa_handler = [](int) {};
        action.sa_flags = 0;
        EXPECT_EQ(::sigaction(SIGUSR1, &action, &_previous), 0);
    }
    ~InterruptingSignal() { ::sigaction(SIGUSR1, &_previous, nullptr); }

    // Gives the other thread time to block in its call, since a signal that lands earlier
    // interrupts nothing.
    static void pause() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

private:
    struct sigaction _previous;
};

TEST(StreamPipes, InterruptedReadsAreResumed)
{
    const InterruptingSignal signal;
    Pipe pipe;
    const Stream in = Stream::wrap(pipe.ends[0], pathOf("/pipe"), false);
    // Taken outside the lambda, where it names the thread that will read; inside, it would name
    // the writer.
    const pthread_t reader = ::pthread_self();
    std::thread writer([&] {
        InterruptingSignal::pause();
        ::pthread_kill(reader, SIGUSR1); // nothing has arrived yet: EINTR
        InterruptingSignal::pause();
        EXPECT_EQ(::write(pipe.ends[1], "ab", 2), 2);
        // By now the read holds "ab" and waits for two more bytes. The second signal checks that
        // resuming keeps those two and continues behind them.
        InterruptingSignal::pause();
        ::pthread_kill(reader, SIGUSR1);
        InterruptingSignal::pause();
        EXPECT_EQ(::write(pipe.ends[1], "cd", 2), 2);
    });
    char buffer[4];
    // Catching the failure as text lets join() be reached; destroying a thread that was not joined
    // ends the process.
    const std::string failure = messageOf([&] { in.read(buffer, 4); });
    writer.join();
    EXPECT_EQ(failure, "no failure");
    EXPECT_EQ(std::string(buffer, 4), "abcd");
}

TEST(StreamPipes, InterruptedWritesAreResumed)
{
    const InterruptingSignal signal;
    const std::string data = pattern(1 << 20); // fills the pipe many times over
    Pipe pipe;
    const Stream out = Stream::wrap(pipe.ends[1], pathOf("/pipe"), false);
    const pthread_t writer = ::pthread_self();
    std::string back(data.size(), '\0');
    std::string readFailure;
    // Nothing is read until the signal has been sent, so the writer is sure to fill the pipe and
    // block.
    std::thread reader([&] {
        InterruptingSignal::pause();
        // The writer is blocked on a full pipe: the call returns what it
        // wrote so far (a short count) or EINTR.
        ::pthread_kill(writer, SIGUSR1);
        InterruptingSignal::pause();
        const Stream in = Stream::wrap(pipe.ends[0], pathOf("/pipe"), false);
        readFailure = messageOf([&] { in.read(back.data(), back.size()); });
    });
    const std::string failure = messageOf([&] { out.write(data.data(), data.size()); });
    // Closed before the join: if the write failed early, the reader then meets the end of the data
    // instead of waiting forever.
    pipe.closeWriter();
    reader.join();
    EXPECT_EQ(failure, "no failure");
    EXPECT_EQ(readFailure, "no failure");
    // Compared as a bool so that a mismatch does not print a megabyte of bytes.
    EXPECT_TRUE(back == data);
}

namespace {

// Files whose reported length is not their content: a process file reports
// 0 bytes, a device of zeros never ends, a folder has no bytes to read.
TEST(StreamContents, IsReadToTheEndAndOnlyFromRegularFilesWhereAsked)
{
    // With a reported length of 0, finding "Pid:" shows that the text was read to its end and not
    // sized by length().
    const FileSystemObject status(String("/proc/self/status"));
    EXPECT_EQ(Stream::openRead(status).length(), 0u);
    EXPECT_NE(Stream::contents(status).view().find("Pid:"), std::string_view::npos);
    EXPECT_NE(Stream::regularFileContents(status).view().find("Pid:"), std::string_view::npos);
    for (const char* device : {"/dev/zero", "/dev/urandom", "/dev/null", "/dev"}) {
        EXPECT_EQ(messageOf([&] { Stream::regularFileContents(FileSystemObject(String(device))); }),
                  std::string("Not a regular file: ") + device);
    }
    // The plain contents() does accept a device, provided that its data ends.
    EXPECT_EQ(Stream::contents(FileSystemObject(String("/dev/null"))).length(), 0);
}

} // namespace
