#include "cvencode/encoder_program.h"

#include "composite/composite_encoder.h"
#include "cvencode/cvbs_encoding.h"
#include "cvencode/cvbs_writer.h"
#include "cvencode/frame_reader.h"
#include "cvencode/frame_source.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/file_status.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/platform/terminal.h"
#include "foundation/progress_display.h"
#include "foundation/run_summary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace cvencode {

namespace {

// A new frame buffer holds a full NTSC frame of 525 lines of 768 pixels.
constexpr int initialWidth = 768;
constexpr int initialHeight = 525;

// The progress line: frames done of the total and the rate, each frame
// being one field.
String frameProgressLine(int framesDone, int frameCount, double seconds)
{
    const double perSecond = seconds > 0 ? std::min(framesDone / seconds, 1e9) : 0.0;
    const int rate = static_cast<int>(std::lround(perSecond));
    return String("Frame ") + decimal(framesDone) + " of " + decimal(frameCount) + ", " + decimal(rate) +
           " fields per second";
}

// The CVBS output an argument after the input names: NAME or output=NAME,
// ending in .cvbs or .cvbsy; none for any other argument.
FileSystemObject cvbsOutputNamed(const String& argument)
{
    static constexpr std::string_view prefix = "output=";
    const std::string_view given = argument.view();
    const FileSystemObject named(
        given.substr(0, prefix.size()) == prefix ? String(given.substr(prefix.size())) : argument);
    return CvbsWriter::isCvbsName(named.name()) ? named : FileSystemObject();
}

} // namespace

String Program::syntax(const String& program) { return String("Syntax: ") + program + " <input file name>\n"; }

String Program::help(const String& program)
{
    return syntax(program) + "        " + program + " --help | -h | --version\n\n"
        + "Encodes every frame of the first video stream of a video file (any file FFmpeg reads) as one field\n"
          "of an NTSC composite signal sampled at four times the colour subcarrier. The samples go to a file\n"
          "named after the input with \".ntsc\" appended (clip.avi gives clip.avi.ntsc), which cvdecode\n"
          "decodes. A file whose name starts with \"-\" is reached by its path (./-clip.avi).\n\n"
          "Exit status: 0 when every frame was encoded (or the help or version was written), 1 after a\n"
          "failure or without an argument, 128 plus the signal's number when a signal stopped the run (the\n"
          "fields written until then stay in the output).\n";
}

bool Program::answerOption()
{
    // Without an argument there is nothing to do, which is a mistake too.
    if (_arguments.count() < 2) {
        console().write(syntax(_arguments.count() > 0 ? _arguments[0] : String("cvencode")));
        setResult(1);
        return true;
    }
    for (int i = 1; i < _arguments.count(); ++i) {
        if (isHelpOption(_arguments[i])) {
            console().write(help(_arguments[0]));
            return true;
        }
        if (isVersionOption(_arguments[i])) {
            console().write(versionText("cvencode"));
            return true;
        }
    }
    // No mistake passes silently: an option the program does not have, or
    // an argument beyond the one input, fails before anything is opened.
    for (int i = 1; i < _arguments.count(); ++i)
        if (_arguments[i].length() > 1 && _arguments[i][0] == '-')
            throw Exception(String("Unknown option ") + abbreviated(_arguments[i]));
    if (_arguments.count() > 3 || (_arguments.count() == 3 && !cvbsOutputNamed(_arguments[2]).valid()))
        throw Exception(String("Unexpected argument ") + abbreviated(_arguments[_arguments.count() - 1])
            + String(": cvencode takes one input file and a .cvbs or .cvbsy output"));
    return false;
}

void Program::run()
{
    if (answerOption())
        return;
    const String& argument = _arguments[1];
    const auto start = std::chrono::steady_clock::now();

    // The input is decoded on a thread of its own while the fields are encoded here.
    const FileSystemObject inputPath(argument);
    // FFmpeg would wait for a named pipe's writer, or read a device without end.
    checkRegularFile(inputPath);
    // The extension is appended to the whole argument: clip.avi gives
    // clip.avi.ntsc. A link of that name may lead back to the input.
    const FileSystemObject outputPath(argument + ".ntsc");
    if (sameFile(outputPath.systemPath(), inputPath.systemPath()))
        throw Exception(
            String("The output ") + outputPath.path() + String(" is the input ") + inputPath.path() + String("."));
    FrameReader frames(inputPath.systemPath().toStdString());
    const BitmapHeader header = BitmapHeader::read(frames.format().data());

    // An output argument (NAME, or output=NAME) ending in .cvbs or .cvbsy
    // makes a CVBS capture.
    if (_arguments.count() >= 3) {
        const FileSystemObject named = cvbsOutputNamed(_arguments[2]);
        if (sameFile(named.systemPath(), inputPath.systemPath()))
            throw Exception(
                String("The output ") + named.path() + String(" is the input ") + inputPath.path() + String("."));
        encodeToCvbs(frames, header, named);
        return;
    }

    // The samples go to a temporary file that takes the final name when the
    // run ends, also when it fails or is interrupted: then it holds the whole
    // fields written so far. A run that ends before its first field leaves
    // an existing file of that name as it was.
    ReplacingFile output(outputPath.systemPath());
    // Messages name the output, not its temporary name.
    const Stream samplesOut =
        Stream::wrap(FileDescriptor::openWrite(FileSystemObject(output.temporaryPath())), outputPath, true);
    Interruption::install();
    std::uint64_t fieldsWritten = 0;
    try {
        FrameBuffer frame = frameBuffer(initialWidth, initialHeight);
        const CompositeEncoder encoder;
        Array<unsigned char> samples;
        samples.ensure(composite::samplesPerField);   // one sample buffer for the whole run
        ProgressDisplay progress(frames.frameCount(), frameProgressLine);
        int h = 0;   // field of the colour sequence, 0..3
        for (int index = 0; index < frames.frameCount() && !Interruption::requested(); ++index) {
            takeFrame(header, frames.next(), frame);
            encoder.encodeField(frame, h, samples.data());
            h = (h + 1) % composite::fieldsPerColourCycle;
            samplesOut.write(samples.data(), composite::samplesPerField);   // one write per field
            ++fieldsWritten;
            progress.update(index + 1);
        }
    } catch (...) {
        // A write that failed part way (a full disk) leaves part of a field;
        // the file keeps the whole ones. The first failure is the one told.
        try {
            if (!output.inPlace())
                FileDescriptor::truncate(samplesOut.descriptor(), fieldsWritten * composite::samplesPerField,
                                         outputPath);
            if (fieldsWritten > 0)
                output.commit();
        } catch (...) {
        }
        throw;
    }
    if (fieldsWritten > 0 || !Interruption::requested())
        output.commit();
    Interruption::throwIfRequested();
    // Progress went to a terminal; the run ends there with what it did.
    if (Terminal::standardErrorIsTerminal()) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        FileDescriptor::writeStandardError(
            RunSummary::line(argument + String(".ntsc"), static_cast<int>(fieldsWritten), seconds));
    }
}

} // namespace cvencode
