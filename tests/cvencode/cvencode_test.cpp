// cvencode as a whole program, on small clips made by ffmpeg.
#include "composite/composite_encoder.h"

#include "clip_fixture.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

using namespace clip_fixture;

namespace {

using test_support::Outcome;
using test_support::readText;

// Runs cvencode in the directory with the given arguments (already quoted).
Outcome runEncoder(const TemporaryDirectory& directory, const std::string& arguments)
{
    // Arguments reach a shell, so a name such as clip.avi is relative to the temporary directory.
    // The messages the tests expect still spell the path out in full, as directory.file() gives
    // it.
    return test_support::runIn(directory.path().string(), CVENCODE_PATH, arguments);
}

// The file cvencode must write for the first `frames` frames of a clip.
std::vector<unsigned char> expectedSamples(int width, int height, int frames)
{
    const CompositeEncoder encoder;
    // One field per frame, the count that cvencode gives when no timing setting is passed. The
    // cast comes before the multiplication so that the size is computed in size_t.
    std::vector<unsigned char> samples(static_cast<std::size_t>(frames) * composite::samplesPerField);
    // The second argument of encodeField is the place in the four-field colour sequence: frame 5
    // is encoded at place 5 % 4 = 1.
    for (int n = 0; n < frames; ++n)
        encoder.encodeField(expectedFrame(width, height, n), n % 4, samples.data() + n * composite::samplesPerField);
    return samples;
}

} // namespace

// The syntax line and the error messages are expected on standard output, with standard error
// empty; most failure tests here rely on that split.
TEST(Cvencode, WithoutArgumentPrintsTheSyntaxLineAndFails)
{
    const TemporaryDirectory directory;
    const Outcome outcome = runEncoder(directory, "");
    EXPECT_EQ(outcome.status, 1);
    // The line names the program by the path it was started with, hence CVENCODE_PATH and not a
    // bare name.
    EXPECT_EQ(outcome.out,
              std::string("Syntax: ") + CVENCODE_PATH
                  + " <input file name>|- [<output file name>(.ntsc|.cvbs|.cvbsy)|-] [SETTING=VALUE ...]\n");
    EXPECT_EQ(outcome.err, "");
}

// Mistakes on the command line fail before anything is opened or written.
TEST(Cvencode, RefusesUnknownOptionsAndExtraArguments)
{
    const TemporaryDirectory directory;
    struct Case
    {
        const char* arguments;
        const char* message;
    };
    // No clip.avi is ever made in this directory. If the input were opened before the arguments
    // were checked, the message would be about a missing file and these comparisons would fail.
    for (const Case& c :
         {Case{"-y", "Unknown option -y\n"}, Case{"clip.avi -y", "Unknown option -y\n"},
          Case{"clip.avi --fast", "Unknown option --fast\n"},
          Case{"clip.avi other.avi",
               "Unexpected argument other.avi: the output of cvencode is - (standard output) or a name ending in "
               ".ntsc, .cvbs or .cvbsy\n"},
          Case{"clip.avi output=other.avi",
               "Unexpected argument output=other.avi: the output of cvencode is - (standard output) or a name "
               "ending in .ntsc, .cvbs or .cvbsy\n"}}) {
        const Outcome outcome = runEncoder(directory, c.arguments);
        EXPECT_EQ(outcome.status, 1) << c.arguments;
        EXPECT_EQ(outcome.out, c.message) << c.arguments;
        // Each run must leave the directory empty, so a refused command line has not created an
        // output file either.
        EXPECT_TRUE(std::filesystem::is_empty(directory.path())) << c.arguments;
    }
}

TEST(Cvencode, AnswersHelpAndVersionOnStandardOutput)
{
    const TemporaryDirectory directory;
    for (const char* option : {"--help", "-h"}) {
        const Outcome outcome = runEncoder(directory, option);
        EXPECT_EQ(outcome.status, 0) << option;
        // rfind with position 0 can match only at the start, so this tests for a prefix: the help
        // opens with the same syntax line that a run without arguments prints, and more text
        // follows.
        EXPECT_EQ(outcome.out.rfind(
                      std::string("Syntax: ") + CVENCODE_PATH
                          + " <input file name>|- [<output file name>(.ntsc|.cvbs|.cvbsy)|-] [SETTING=VALUE ...]\n",
                      0),
                  0u)
            << outcome.out;
        // The leading newline and the run of spaces pin each setting to the start of its own line,
        // with its default value in the next column. Changing the column widths of the help text
        // breaks these two checks.
        EXPECT_NE(outcome.out.find("\n  timing  frames "), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("\n  fit     none "), std::string::npos) << outcome.out;
        EXPECT_NE(outcome.out.find("\".ntsc\" appended"), std::string::npos) << outcome.out;
    }
    const Outcome version = runEncoder(directory, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("cvencode ", 0), 0u) << version.out;
    // The versions of the libraries are matched by name only, each at the start of a line, so a
    // library upgrade does not break the test.
    EXPECT_NE(version.out.find("\nFFmpeg "), std::string::npos) << version.out;
    EXPECT_NE(version.out.find("\nFFTW "), std::string::npos) << version.out;
    EXPECT_EQ(version.err, "");
    EXPECT_TRUE(std::filesystem::is_empty(directory.path()));
}

TEST(Cvencode, EncodesEachFrameAsTheNextFieldOfTheColourSequence)
{
    // Five frames: the field counter runs 0, 1, 2, 3, 0. 24-bit and 32-bit
    // rows give the same file. An existing output file is replaced.
    const TemporaryDirectory directory;
    // Computed once, outside the loop, because both pixel formats have to give these same bytes.
    const std::vector<unsigned char> expected = expectedSamples(720, 480, 5);
    for (const char* pixelFormat : {"bgr24", "bgra"}) {
        SCOPED_TRACE(pixelFormat);
        makeBottomUpAvi(directory.file("clip.avi"), 720, 480, 5, pixelFormat);
        // The old file is longer than the new one. Twelve fields fit in 3000 KiB, as the write
        // failure test below relies on, so a field has at most 256000 samples and five have at
        // most 1280000, less than 2000000. Output written over the old bytes without truncation
        // would fail the size check.
        writeFile(directory.file("clip.avi.ntsc"), std::vector<unsigned char>(2000000, 1));
        const Outcome outcome = runEncoder(directory, "clip.avi");
        EXPECT_EQ(outcome.status, 0) << outcome.out;
        EXPECT_EQ(outcome.out, "");
        EXPECT_EQ(outcome.err, ""); // no progress display when standard error is a file
        const std::vector<unsigned char> samples = readFile(directory.file("clip.avi.ntsc"));
        // The size is asserted first, so a wrong length ends the test with two readable numbers.
        // The contents are compared inside EXPECT_TRUE, which prints no dump of the samples on a
        // mismatch.
        ASSERT_EQ(samples.size(), 5u * composite::samplesPerField);
        EXPECT_TRUE(samples == expected);
    }
}

TEST(Cvencode, StreamWithoutFramesGivesAnEmptyFile)
{
    const TemporaryDirectory directory;
    // Asking ffmpeg for 0 frames gives a file with a video stream but no pictures. That counts as
    // success: the output is created and stays empty.
    makeClip(directory.file("empty.avi"), 64, 48, 0, "-c:v rawvideo -pix_fmt bgr24");
    const Outcome outcome = runEncoder(directory, "empty.avi");
    EXPECT_EQ(outcome.status, 0) << outcome.out;
    EXPECT_EQ(outcome.out, "");
    ASSERT_TRUE(std::filesystem::exists(directory.file("empty.avi.ntsc")));
    EXPECT_EQ(std::filesystem::file_size(directory.file("empty.avi.ntsc")), 0u);
}

TEST(Cvencode, FailuresEndWithOneMessageLineAndStatusOne)
{
    const TemporaryDirectory directory;
    std::vector<unsigned char> garbage(100000);
    // A fixed seed gives the same bytes on every run, so the outcome for this file does not vary.
    std::mt19937 random(7);
    for (unsigned char& b : garbage)
        b = static_cast<unsigned char>(random());
    writeFile(directory.file("garbage.avi"), garbage);
    makeClip(directory.file("clip.avi"), 64, 48, 1, "-c:v rawvideo -pix_fmt bgr24");
    // A directory under the default output name makes opening the output fail, although the input
    // is readable.
    std::filesystem::create_directory(directory.file("clip.avi.ntsc"));
    std::filesystem::copy_file(directory.file("clip.avi"), directory.file("full.avi"));
    // The link sends the output to /dev/full, which opens normally but fails every write for lack
    // of space. This reaches the write error, not the open error. The input is a copy under
    // another name because clip.avi.ntsc is already taken by the directory.
    std::filesystem::create_symlink("/dev/full", directory.file("full.avi.ntsc"));

    struct Case
    {
        const char* arguments;
        std::string message;
    };
    // The '' case reaches the program as an empty argument once the shell has removed the quotes.
    // The system's own error texts are part of the expected messages.
    const Case cases[] = {
        {"missing.avi", "Opening file " + directory.file("missing.avi") + " : No such file or directory\n"},
        {"garbage.avi",
         "Opening file " + directory.file("garbage.avi") + " : Invalid data found when processing input\n"},
        {"''", "Invalid path\n"},
        {"/", "Opening file / : Is a directory\n"},
        {"clip.avi", "Opening file " + directory.file("clip.avi.ntsc") + " : Is a directory\n"},
        {"full.avi", "Writing file " + directory.file("full.avi.ntsc") + " : No space left on device\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = runEncoder(directory, c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, c.message);
        EXPECT_EQ(outcome.err, "");
    }
    // The input is opened first: a file that cannot be read leaves no output.
    EXPECT_FALSE(std::filesystem::exists(directory.file("missing.avi.ntsc")));
    EXPECT_FALSE(std::filesystem::exists(directory.file("garbage.avi.ntsc")));
}

TEST(Cvencode, TruncatedInputKeepsTheFieldsWrittenBeforeTheFailure)
{
    // Six uncompressed frames cut after 60 %: three frames are complete.
    const TemporaryDirectory directory;
    makeClip(directory.file("clip.avi"), 720, 480, 6, "-c:v rawvideo -pix_fmt bgr24");
    std::vector<unsigned char> bytes = readFile(directory.file("clip.avi"));
    // A frame takes 720 x 480 x 3 = 1036800 bytes and six take 6220800. Sixty percent of that is
    // 3732480, or 3.6 frames, so the cut falls inside the fourth frame; the container's own bytes
    // are too few to move it out.
    bytes.resize(bytes.size() * 6 / 10);
    writeFile(directory.file("cut.avi"), bytes);
    const Outcome outcome = runEncoder(directory, "cut.avi");
    EXPECT_EQ(outcome.status, 1);
    ASSERT_FALSE(outcome.out.empty());
    // The first newline is also the last character, so the message is exactly one line.
    EXPECT_EQ(outcome.out.find('\n'), outcome.out.size() - 1) << outcome.out;
    // Messages count frames from 0: after frames 0, 1 and 2 the one that fails is frame 3.
    EXPECT_NE(outcome.out.find("frame 3"), std::string::npos) << outcome.out;
    const std::vector<unsigned char> samples = readFile(directory.file("cut.avi.ntsc"));
    ASSERT_EQ(samples.size(), 3u * composite::samplesPerField);
    EXPECT_TRUE(samples == expectedSamples(720, 480, 3));
}

TEST(Cvencode, ShowsProgressOnATerminal)
{
    // The test needs a pseudo-terminal, which the script command provides; without that command it
    // is skipped, not failed.
    if (!test_support::haveProgram("script"))
        GTEST_SKIP() << "no script command";
    const TemporaryDirectory directory;
    makeClip(directory.file("clip.avi"), 64, 48, 3, "-c:v rawvideo -pix_fmt bgr24");
    // script gives the program a terminal for its standard error; standard
    // output still goes to a file.
    const std::string command = "cd " + quoted(directory.path().string()) + " && script -qec "
        + quoted(quoted(CVENCODE_PATH) + " clip.avi >stdout.txt") + " /dev/null >terminal.txt";
    // The command is quoted twice, once for the shell that std::system starts and once for the
    // shell that script starts. With -e script returns the exit status of its child, so 0 here
    // also means that cvencode succeeded.
    ASSERT_EQ(std::system(command.c_str()), 0);
    EXPECT_EQ(readText(directory.file("stdout.txt")), "");
    // The terminal turns each newline into a carriage return and a newline, which is why the
    // pattern below accepts an optional \r. The progress display counts frames from 1, unlike the
    // error messages.
    const std::string shown = readText(directory.file("terminal.txt"));
    EXPECT_NE(shown.find("Frame 3 of 3"), std::string::npos) << shown;
    EXPECT_NE(shown.find("fields per second"), std::string::npos) << shown;
    // The last progress line is followed by what the run did.
    EXPECT_TRUE(std::regex_search(
        shown,
        std::regex("fields per second *\r?\nclip\\.avi\\.ntsc: 3 frames in [0-9]+\\.[0-9] s, [0-9]+\\.[0-9] "
                   "fields/s\r?\n$")))
        << shown;
    EXPECT_EQ(readFile(directory.file("clip.avi.ntsc")).size(), 3u * composite::samplesPerField);
}

// On a full disk (here a file size limit) the output keeps the whole fields
// written before the failure, under its own name.
TEST(Cvencode, AWriteFailureLeavesWholeFields)
{
    const TemporaryDirectory directory;
    makeClip(directory.file("clip.avi"), 64, 48, 20, "-c:v rawvideo -pix_fmt bgr24");
    // 3000 KiB hold 12 fields and part of the 13th.
    const Outcome outcome = test_support::runIn(
        directory.path().string(), "bash",
        "-c " + quoted("ulimit -f 3000; trap '' XFSZ; exec " + quoted(CVENCODE_PATH) + " clip.avi"));
    // The limit is set inside bash, so it does not affect the ffmpeg run above. Going over it
    // raises SIGXFSZ, which would kill the program; the empty trap ignores the signal, and an
    // ignored signal stays ignored across exec. The write then fails with "File too large" and
    // cvencode can report it.
    EXPECT_EQ(outcome.status, 1);
    EXPECT_EQ(outcome.out, "Writing file " + directory.file("clip.avi.ntsc") + " : File too large\n");
    const std::vector<unsigned char> samples = readFile(directory.file("clip.avi.ntsc"));
    // The limit is 3000 x 1024 = 3072000 bytes. The part of the 13th field that still fitted must
    // be gone from the file.
    ASSERT_EQ(samples.size(), 12u * composite::samplesPerField);
    EXPECT_TRUE(samples == expectedSamples(64, 48, 12));
    // Two entries, the clip and its output: no temporary or partial file is left beside them.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(directory.path()), {}), 2);
}

// Ctrl-C finishes the field in hand, keeps the fields so far and says so.
TEST(Cvencode, AnInterruptedRunKeepsWholeFields)
{
    const TemporaryDirectory directory;
    makeClip(directory.file("clip.avi"), 64, 48, 1000, "-c:v rawvideo -pix_fmt bgr24");
    const Outcome outcome =
        test_support::interruptIn(directory.path().string(), CVENCODE_PATH, "clip.avi", "INT", ".ntsc", 1 << 20);
    // 130 is the shell convention for a run ended by SIGINT: 128 plus signal number 2.
    EXPECT_EQ(outcome.status, 130);
    EXPECT_EQ(outcome.out, "Interrupted.\n");
    const std::vector<unsigned char> samples = readFile(directory.file("clip.avi.ntsc"));
    EXPECT_GT(samples.size(), 0u);
    // How far the run gets depends on the machine, so only bounds are checked. Fewer than 1000
    // fields shows that it stopped early, and the remainder of 0 below that no field is cut.
    EXPECT_LT(samples.size(), 1000u * composite::samplesPerField);
    EXPECT_EQ(samples.size() % composite::samplesPerField, 0u);
}

// Frames of 1/30 s shown by time: field k (k x 1001/60000 s) shows frame
// floor(k x 0.5005), and six frames (0.2 s) last twelve fields. By fields,
// a frame's two fields go to two fields of the signal, the top field of a
// progressive frame first: the signal starts with a bottom field, so the
// first frame shows once more in front.
TEST(Cvencode, ChoosesTheFrameOfEachFieldByTheTiming)
{
    const TemporaryDirectory directory;
    makeClip(directory.file("clip.avi"), 64, 48, 6, "-c:v rawvideo -pix_fmt bgr24");
    struct Case
    {
        const char* timing;
        std::vector<int> frames; // the frame each field shows
    };
    // By time, field 2 shows floor(1.001) = 1 and field 11 shows floor(5.5055) = 5; field 12 would
    // need frame 6, which does not exist. By fields there are 13 entries, two per frame and the
    // extra one in front.
    const Case cases[] = {
        {"frames", {0, 1, 2, 3, 4, 5}},
        {"time", {0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
        {"fields", {0, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5}},
    };
    const CompositeEncoder encoder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timing);
        const Outcome outcome = runEncoder(directory, std::string("clip.avi out.ntsc timing=") + c.timing);
        ASSERT_EQ(outcome.status, 0) << outcome.out;
        // The colour sequence follows the place k in the output, not the frame shown: a frame
        // shown in two successive fields is encoded at two different places. Every case writes to
        // the same out.ntsc, so each run must replace the previous result completely.
        std::vector<unsigned char> expected(c.frames.size() * composite::samplesPerField);
        for (std::size_t k = 0; k < c.frames.size(); ++k)
            encoder.encodeField(expectedFrame(64, 48, c.frames[k]), static_cast<int>(k % 4),
                                expected.data() + k * composite::samplesPerField);
        EXPECT_TRUE(readFile(directory.file("out.ntsc")) == expected);
    }
}

TEST(Cvencode, WritesToStandardOutputAndRefusesWhatItDoesNotKnow)
{
    const TemporaryDirectory directory;
    makeClip(directory.file("clip.avi"), 64, 48, 3, "-c:v rawvideo -pix_fmt bgr24");
    const Outcome piped = runEncoder(directory, "clip.avi -");
    EXPECT_EQ(piped.status, 0) << piped.err;
    // Standard output must hold the samples and nothing else, since one stray message byte would
    // make the vectors differ. This is also why a failure above prints standard error.
    EXPECT_TRUE(std::vector<unsigned char>(piped.out.begin(), piped.out.end()) == expectedSamples(64, 48, 3));
    EXPECT_FALSE(std::filesystem::exists(directory.file("clip.avi.ntsc")));

    struct Case
    {
        const char* arguments;
        const char* message;
    };
    // An output given as output=NAME counts the same as one given by position, so the last case is
    // refused as a second output just like the one before it.
    const Case cases[] = {
        {"clip.avi timing=slow", "The setting timing must be frames, time or fields.\n"},
        {"clip.avi fit=stretch", "The setting fit must be none, fit or fill.\n"},
        {"clip.avi zoom=3", "Unknown setting zoom : the settings of cvencode are timing, fit and output\n"},
        {"clip.avi a.ntsc b.ntsc", "Unexpected argument b.ntsc: cvencode takes one input file and one output\n"},
        {"clip.avi a.ntsc output=b.cvbs",
         "Unexpected argument output=b.cvbs: cvencode takes one input file and one output\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const Outcome outcome = runEncoder(directory, c.arguments);
        EXPECT_EQ(outcome.status, 1);
        EXPECT_EQ(outcome.out, c.message);
    }
}
