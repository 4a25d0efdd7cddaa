#include "cvencode/encoder_program.h"

#include "composite/composite_encoder.h"
#include "cvencode/encoder_command_line.h"
#include "cvencode/frame_source.h"
#include "cvencode/signal_output.h"
#include "cvencode/video_fields.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/media_reader.h"
#include "foundation/progress_display.h"

#include <algorithm>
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
    const String count
        = frameCount > 0 ? String(decimal(framesDone)) + " of " + decimal(frameCount) : String(decimal(framesDone));
    return String("Frame ") + count + ", " + decimal(rate) + " fields per second";
}

} // namespace

String Program::syntax(const String& program)
{
    return String("Syntax: ") + program + " <input file name>\n";
}

String Program::help(const String& program)
{
    return String("Syntax: ") + program + " <input file name> [<output file name>] [setting=value ...]\n" + "        "
        + program + " --help | -h | --version\n\n"
        + "Encodes the first video stream of a video file as an NTSC composite signal sampled at four times the\n"
          "colour subcarrier, one field per frame by default. The samples go to the output file, by default\n"
          "named after the input with \".ntsc\" appended (clip.avi gives clip.avi.ntsc), which cvdecode decodes.\n"
          "The input - reads the video from standard input, the output - writes the samples to standard output.\n\n"
          "Settings:\n"
        + EncoderCommandLine::settingsList();
}

void Program::run()
{
    if (_arguments.count() < 2) {
        console().write(syntax(_arguments[0]));
        return;
    }
    const String& argument = _arguments[1];
    if (isHelpOption(argument)) {
        console().write(help(_arguments[0]));
        return;
    }
    if (isVersionOption(argument)) {
        console().write(versionText("cvencode"));
        return;
    }
    const EncoderCommandLine line = EncoderCommandLine::read(_arguments);
    // Samples on standard output leave only standard error for messages.
    if (line.output == String(SignalOutput::standardOutputName))
        reportFailuresOnStandardError();

    // The input is decoded on a thread of its own while the fields are encoded here.
    const String inputName
        = line.input == String(MediaReader::standardInputName) ? line.input : FileSystemObject(line.input).systemPath();
    VideoFields fields(inputName.toStdString(), line.video);

    SignalOutput output(line.output);
    Interruption::install();
    try {
        FrameBuffer frame = VideoFields::newFrameBuffer();
        const CompositeEncoder encoder;
        Array<unsigned char> samples;
        samples.ensure(composite::samplesPerField);   // one sample buffer for the whole run
        ProgressDisplay progress(std::max(-1, fields.estimatedFields()), frameProgressLine);
        int h = 0;   // field of the colour sequence, 0..3
        while (!Interruption::requested() && fields.next(frame)) {
            encoder.encodeField(frame, h, samples.data());
            h = (h + 1) % composite::fieldsPerColourCycle;
            output.writeField(samples.data()); // one write per field
            progress.update(static_cast<int>(fields.fieldIndex()));
        }
    } catch (...) {
        // A write that failed part way (a full disk) leaves part of a field;
        // the file keeps the whole ones. The first failure is the one told.
        output.finishAfterFailure();
        throw;
    }
    output.finish();
    Interruption::throwIfRequested();
}

} // namespace cvencode
