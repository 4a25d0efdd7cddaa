// Runs of both programs that would destroy or leave behind files: outputs
// and wisdom that are one of the run's inputs, inputs that are no regular
// files, odd output paths, and failures after an output existed. Each case
// checks the message and the status, that every file that was in the folder
// before is as it was, and that no hidden temporary file is left.
#include "tests/cvdecode/program_fixture.h"
#include "tests/support/capture_files.h"
#include "tests/support/sample_files.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace program_fixture;

namespace {

namespace fs = std::filesystem;

// What a folder holds, by name: a file's bytes, a link's target, or the
// kind of anything else.
std::map<std::string, std::string> snapshot(const std::string& folder)
{
    std::map<std::string, std::string> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        const fs::file_status status = entry.symlink_status();
        if (fs::is_symlink(status))
            entries[name] = "link to " + fs::read_symlink(entry.path()).string();
        else if (fs::is_regular_file(status))
            entries[name] = "file " + text(entry.path().string());
        else
            entries[name] = "other " + std::to_string(static_cast<int>(status.type()));
    }
    return entries;
}

std::string replaced(std::string text, const std::string& folder)
{
    for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;)
        text.replace(at, 5, folder);
    return text;
}

struct HostileCase
{
    const char* name;
    // Makes the files of the case in the folder (s.ntsc is always there).
    std::function<void(const std::string& folder)> setUp;
    const char* program; // "cvdecode" or "cvencode"
    const char* arguments; // {dir} stands for the folder
    const char* message; // the message's line; {dir} as above
    int status;
};

void link(const std::string& target, const std::string& name) { fs::create_symlink(target, name); }

void fifo(const std::string& path) { ::mkfifo(path.c_str(), 0666); }

// A capture of four fields beside its metadata, which `metadata` writes.
void writeCapture(const std::string& folder,
                  const std::function<void(const std::string&, const capture_files::Metadata&)>& metadata)
{
    capture_files::Metadata m;
    m.isFirstField = capture_files::alternating(4);
    const std::string capture = folder + "cap.tbc";
    capture_files::writeSamples(capture,
                                capture_files::fieldsOf(sample_files::encode(sample_files::colourBars(), 4), m));
    if (metadata)
        metadata(capture, m);
}

const HostileCase cases[] = {
    {"OutputLinkedToTheInput", [](const std::string& d) { link("s.ntsc", d + "link.avi"); }, "cvdecode",
     "s.ntsc output=link.avi", "The output {dir}/link.avi is the input {dir}/s.ntsc.", 1},
    {"OutputHardLinkedToTheInput", [](const std::string& d) { fs::create_hard_link(d + "s.ntsc", d + "cap"); },
     "cvdecode", "s.ntsc output=cap", "The output {dir}/cap is the input {dir}/s.ntsc.", 1},
    {"OutputIsTheConfiguration",
     [](const std::string& d) { writeText(d + "run.config", sharedWisdomStatement() + "inputNTSC = \"s.ntsc\";\n"); },
     "cvdecode", "run.config output=run.config", "The output {dir}/run.config is the configuration {dir}/run.config.",
     1},
    {"OutputIsAnIncludedConfiguration",
     [](const std::string& d) {
         writeText(d + "run.config", "include \"more.config\";\ninputNTSC = \"s.ntsc\";\n");
         writeText(d + "more.config", sharedWisdomStatement());
     },
     "cvdecode", "run.config output=more.config",
     "The output {dir}/more.config is the configuration {dir}/more.config.", 1},
    {"OutputIsTheCapturesMetadata",
     [](const std::string& d) {
         writeCapture(d, [](const std::string& tbc, const capture_files::Metadata& m) {
             capture_files::writeJson(tbc + ".json", m);
         });
     },
     "cvdecode", "cap.tbc output=cap.tbc.json", "The output {dir}/cap.tbc.json is the metadata {dir}/cap.tbc.json.", 1},
    {"OutputIsThePairsChroma",
     [](const std::string& d) {
         writeCapture(d, [](const std::string& tbc, const capture_files::Metadata& m) {
             capture_files::writeJson(tbc + ".json", m);
             fs::copy_file(tbc, tbc.substr(0, tbc.size() - 4) + "_chroma.tbc");
         });
     },
     "cvdecode", "cap.tbc output=cap_chroma.tbc", "The output {dir}/cap_chroma.tbc is the chroma {dir}/cap_chroma.tbc.",
     1},
    {"WisdomIsTheInput", nullptr, "cvdecode", "s.ntsc fftWisdom=s.ntsc",
     "The wisdom {dir}/s.ntsc is the input {dir}/s.ntsc.", 1},
    {"WisdomIsTheConfiguration", [](const std::string& d) { writeText(d + "default.config", "overscan = 0.1;\n"); },
     "cvdecode", "s.ntsc fftWisdom=default.config",
     "The wisdom {dir}/default.config is the configuration {dir}/default.config.", 1},
    {"WisdomIsTheOutputToBe", nullptr, "cvdecode", "s.ntsc fftWisdom=s.ntsc.avi",
     "The output {dir}/s.ntsc.avi is the wisdom {dir}/s.ntsc.avi.", 1},
    {"EncoderOutputLinkedToTheInput",
     [](const std::string& d) {
         writeText(d + "clip.avi", "not a video");
         link("clip.avi", d + "clip.avi.ntsc");
     },
     "cvencode", "clip.avi", "The output {dir}/clip.avi.ntsc is the input {dir}/clip.avi.", 1},
    {"NamedPipeAsTheInput", [](const std::string& d) { fifo(d + "pipe.ntsc"); }, "cvdecode", "pipe.ntsc",
     "Not a regular file: {dir}/pipe.ntsc", 1},
    {"NamedPipeAsTheCapture",
     [](const std::string& d) {
         writeCapture(d, [](const std::string& tbc, const capture_files::Metadata& m) {
             capture_files::writeJson(tbc + ".json", m);
         });
         fs::remove(d + "cap.tbc");
         fifo(d + "cap.tbc");
     },
     "cvdecode", "cap.tbc", "Not a regular file: {dir}/cap.tbc", 1},
    {"NamedPipeAsTheJsonMetadata",
     [](const std::string& d) {
         writeCapture(d, nullptr);
         fifo(d + "cap.tbc.json");
     },
     "cvdecode", "cap.tbc", "Not a regular file: {dir}/cap.tbc.json", 1},
    {"NamedPipeAsTheDatabase",
     [](const std::string& d) {
         writeCapture(d, nullptr);
         fifo(d + "cap.tbc.db");
     },
     "cvdecode", "cap.tbc", "Not a regular file: {dir}/cap.tbc.db", 1},
    {"NamedPipeAsTheEncodersInput", [](const std::string& d) { fifo(d + "pipe.avi"); }, "cvencode", "pipe.avi",
     "Not a regular file: {dir}/pipe.avi", 1},
    {"DeviceAsTheEncodersInput", nullptr, "cvencode", "/dev/zero", "Not a regular file: /dev/zero", 1},
    {"OutputEndingInASlash", nullptr, "cvdecode", "s.ntsc output=sub/", "File open error : sub/ : Is a directory", 1},
    {"OutputADanglingLink", [](const std::string& d) { link("nowhere.avi", d + "gone.avi"); }, "cvdecode",
     "s.ntsc output=gone.avi", "File open error : gone.avi : the symbolic link leads to no file", 1},
    {"OutputALoopingLink", [](const std::string& d) { link("loop.avi", d + "loop.avi"); }, "cvdecode",
     "s.ntsc output=loop.avi", "File open error : loop.avi : Too many levels of symbolic links", 1},
    // The old output stays as it was when the run fails before a frame.
    {"TooSmallAnInputKeepsTheOutput",
     [](const std::string& d) {
         writeText(d + "good.avi", "an earlier good output");
         writeText(d + "tiny.ntsc", "a few bytes");
     },
     "cvdecode", "tiny.ntsc output=good.avi", "Input file too small.", 1},
    {"UnknownCompressorKeepsTheOutput",
     [](const std::string& d) { writeText(d + "good.avi", "an earlier good output"); }, "cvdecode",
     "s.ntsc output=good.avi compressor=ABCD", "Compressor not available", 1},
    {"MissingInputKeepsTheOutput", [](const std::string& d) { writeText(d + "good.avi", "an earlier good output"); },
     "cvdecode", "missing.ntsc output=good.avi", "Opening file {dir}/missing.ntsc : No such file or directory", 1},
    {"EncoderFailureKeepsTheOutput",
     [](const std::string& d) {
         writeText(d + "clip.avi", "not a video");
         writeText(d + "clip.avi.ntsc", "an earlier good output");
     },
     "cvencode", "clip.avi", "clip.avi", 1},
};

class HostileFiles : public testing::TestWithParam<HostileCase>
{};

TEST_P(HostileFiles, FailsWithItsMessageAndTouchesNothing)
{
    const HostileCase& c = GetParam();
    const TemporaryDirectory directory;
    const std::string folder = directory.file("");
    const std::string shown = folder.substr(0, folder.size() - 1);
    writeBytes(folder + "s.ntsc", sample_files::encode(sample_files::colourBars(), 2));
    if (c.setUp)
        c.setUp(folder);
    const auto before = snapshot(folder);

    const std::string program = std::string(c.program) == "cvencode" ? CVENCODE_PATH : CVDECODE_PATH;
    const std::string wisdom =
        std::string(c.program) == "cvdecode" && std::string(c.arguments).find("fftWisdom") == std::string::npos
        ? " fftWisdom=" + shellQuoted(sharedWisdom())
        : std::string();
    const Outcome outcome = runIn(folder, program, replaced(c.arguments, shown) + wisdom);

    EXPECT_EQ(outcome.status, c.status) << outcome.out << outcome.err;
    EXPECT_NE((outcome.out + outcome.err).find(replaced(c.message, shown)), std::string::npos)
        << outcome.out << outcome.err;
    const auto after = snapshot(folder);
    for (const auto& [name, entry] : before) {
        ASSERT_TRUE(after.count(name)) << name << " is gone";
        EXPECT_EQ(after.at(name), entry) << name << " changed";
    }
    for (const auto& [name, entry] : after)
        EXPECT_NE(name[0], '.') << "left behind: " << name;
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileFiles, testing::ValuesIn(cases),
                         [](const testing::TestParamInfo<HostileCase>& info) { return std::string(info.param.name); });

class HostileRun : public testing::Test
{
protected:
    HostileRun() { writeBytes(file("s.ntsc"), sample_files::encode(sample_files::colourBars(), 2)); }
    std::string file(const std::string& name) const { return _directory.file(name); }
    std::string folder() const { return _directory.file(""); }
    Outcome decode(const std::string& arguments) const
    {
        return runIn(folder(), CVDECODE_PATH, arguments + " fftWisdom=" + shellQuoted(sharedWisdom()));
    }

    TemporaryDirectory _directory;
};

// The temporary name stays within the 255 bytes of a name however long the
// output's is, and the output is made under its own name.
TEST_F(HostileRun, LongestOutputNameIsWritten)
{
    const std::string name = std::string(251, 'n') + ".avi";
    const Outcome outcome = decode("s.ntsc output=" + name);
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_EQ(MediaReader(String(std::string_view(file(name)))).frameCount(), 2);
    for (const auto& entry : fs::directory_iterator(folder()))
        EXPECT_NE(entry.path().filename().string()[0], '.');
}

// With standard output closed the video has nowhere to go: a failure, told
// on standard error.
TEST_F(HostileRun, ClosedStandardOutputFails)
{
    const std::string command = "cd " + shellQuoted(folder()) + " && : >.stdout && " + shellQuoted(CVDECODE_PATH)
        + " s.ntsc output=- fftWisdom=" + shellQuoted(sharedWisdom()) + " >&- 2>.stderr; echo $? >.status";
    std::system(command.c_str());
    const Outcome outcome = test_support::collectOutcome(folder());
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.err, "File open error : standard output is closed, so output=- has nowhere to go\n");
}

// Temporary files of runs whose process is gone are removed by the next
// run of the same output; one of a live process stays.
TEST_F(HostileRun, TemporaryFilesOfEndedRunsAreRemoved)
{
    // Above any process id Linux gives out (at most 2^22).
    const std::string abandoned = file(".s.ntsc-2147483646-AbCd.avi");
    const std::string live = file(".s.ntsc-" + std::to_string(::getpid()) + "-AbCd.avi");
    const std::string other = file(".other-2147483646-AbCd.avi");
    for (const std::string& path : {abandoned, live, other})
        writeText(path, "left behind");
    const Outcome outcome = decode("s.ntsc");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_FALSE(fs::exists(abandoned));
    EXPECT_TRUE(fs::exists(live));
    EXPECT_TRUE(fs::exists(other));
}

// A capture database left in write-ahead mode is read without any -shm or
// -wal file appearing beside it.
TEST_F(HostileRun, CaptureDatabaseInWalModeGetsNoCompanions)
{
    writeCapture(folder(), [](const std::string& tbc, const capture_files::Metadata& m) {
        capture_files::writeDatabase(tbc + ".db", m);
        sqlite3* db = nullptr;
        sqlite3_open((tbc + ".db").c_str(), &db);
        capture_files::execute(db, "PRAGMA journal_mode=WAL");
        sqlite3_close(db);
    });
    const auto before = snapshot(folder());
    const Outcome outcome = decode("cap.tbc");
    EXPECT_EQ(outcome.status, 0) << outcome.out << outcome.err;
    EXPECT_FALSE(fs::exists(file("cap.tbc.db-wal")));
    EXPECT_FALSE(fs::exists(file("cap.tbc.db-shm")));
    const auto after = snapshot(folder());
    for (const auto& [name, entry] : before)
        EXPECT_EQ(after.at(name), entry) << name;
}

} // namespace
