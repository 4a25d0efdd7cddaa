#include "cvencode/encoder_program.h"

#include "cvencode/encoder_command_line.h"
#include "cvencode/signal_output.h"
#include "cvencode/video_fields.h"
#include "foundation/exception.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/file_status.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/media_reader.h"
#include "foundation/platform/terminal.h"
#include "foundation/progress_display.h"
#include "foundation/run_summary.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>

namespace cvencode {

namespace {

// The progress line: frames done of the total and the rate, each frame
// being one field.
String frameProgressLine(int framesDone, int frameCount, double seconds)
{
    const double perSecond = seconds > 0 ? std::min(framesDone / seconds, 1e9) : 0.0;
    const int rate = static_cast<int>(std::lround(perSecond));
    // Without a known total (a stream, or fields by time) the count stands alone.
    const String count =
        frameCount > 0 ? String(decimal(framesDone)) + " of " + decimal(frameCount) : String(decimal(framesDone));
    return String("Frame ") + count + ", " + decimal(rate) + " fields per second";
}

} // namespace

String Program::syntax(const String& program)
{
    return String("Syntax: ") + program
        + " <input file name>|- [<output file name>(.ntsc|.cvbs|.cvbsy)|-] [SETTING=VALUE ...]\n";
}

String Program::help(const String& program)
{
    return syntax(program) + "        " + program + " --help | -h | --version\n\n"
        + "Encodes the first video stream of a video file (any file FFmpeg reads) as an NTSC composite signal\n"
          "sampled at four times the colour subcarrier, one field per frame by default. The samples go to the\n"
          "output file, by default named after the input with \".ntsc\" appended (clip.avi gives\n"
          "clip.avi.ntsc), which cvdecode decodes. An output ending in .cvbs is a CVBS capture, one ending\n"
          "in .cvbsy a luma/chroma pair of them (NAME.cvbsy and NAME.cvbsc), each with its NAME.meta. The\n"
          "input - reads the video from standard input, the output - writes the samples to standard output.\n"
          "A setting is written SETTING=VALUE; a name that is no setting is refused, and a file whose name\n"
          "starts with \"-\" is reached by its path (./-clip.avi).\n\n"
          "Exit status: 0 when every frame was encoded (or the help or version was written), 1 after a\n"
          "failure or without an argument, 128 plus the signal's number when a signal stopped the run (the\n"
          "fields written until then stay in the output).\n\n"
          "Settings:\n"
        + EncoderCommandLine::settingsList();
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
    // No mistake passes silently: an option the program does not have
    // fails before anything is opened ("-" alone is standard input or
    // output).
    for (int i = 1; i < _arguments.count(); ++i)
        if (_arguments[i].length() > 1 && _arguments[i][0] == '-')
            throw Exception(String("Unknown option ") + abbreviated(_arguments[i]));
    return false;
}

void Program::run()
{
    if (answerOption())
        return;
    const EncoderCommandLine line = EncoderCommandLine::read(_arguments);
    const bool fromStandardInput = line.input == String(MediaReader::standardInputName);
    const bool toStandardOutput = line.output == String(SignalOutput::standardOutputName);
    // Samples on standard output leave only standard error for messages.
    if (toStandardOutput)
        reportFailuresOnStandardError();
    const auto start = std::chrono::steady_clock::now();

    const FileSystemObject inputPath(fromStandardInput ? String() : line.input);
    if (!fromStandardInput) {
        // FFmpeg would wait for a named pipe's writer, or read a device without end.
        checkRegularFile(inputPath);
        // The default output appends the extension to the whole argument:
        // clip.avi gives clip.avi.ntsc. A link of that name, or the name
        // given, may lead back to the input.
        if (!toStandardOutput) {
            const FileSystemObject outputPath(line.output);
            if (sameFile(outputPath.systemPath(), inputPath.systemPath()))
                throw Exception(String("The output ") + outputPath.path() + String(" is the input ") + inputPath.path()
                                + String("."));
        }
    }

    // The input is decoded on a thread of its own while the fields are encoded here.
    const String inputName = fromStandardInput ? line.input : inputPath.systemPath();
    VideoFields fields(inputName.toStdString(), line.video);

    SignalOutput output(line.output);
    Interruption::install();
    FrameBuffer frame = VideoFields::newFrameBuffer();
    try {
        ProgressDisplay progress(std::max(-1, fields.estimatedFields()), frameProgressLine);
        while (!Interruption::requested() && fields.next(frame)) {
            output.writeField(frame);
            progress.update(static_cast<int>(fields.fieldIndex()));
        }
        output.finish(frame);
    } catch (...) {
        // A write that failed part way (a full disk) leaves part of a field;
        // the file keeps the whole ones. The first failure is the one told.
        output.finishAfterFailure();
        throw;
    }
    Interruption::throwIfRequested();
    // Progress went to a terminal; the run ends there with what it did.
    if (Terminal::standardErrorIsTerminal()) {
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        FileDescriptor::writeStandardError(RunSummary::line(toStandardOutput ? String("standard output") : line.output,
                                                            static_cast<int>(output.fields()), seconds));
    }
}

} // namespace cvencode
