#include "cvencode/encoder_program.h"

#include "composite/composite_encoder.h"
#include "cvencode/cvbs_encoding.h"
#include "cvencode/cvbs_writer.h"
#include "cvencode/frame_reader.h"
#include "cvencode/frame_source.h"
#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/interruption.h"
#include "foundation/platform/replacing_file.h"
#include "foundation/progress_display.h"

#include <algorithm>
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

} // namespace

String Program::syntax(const String& program) { return String("Syntax: ") + program + " <input file name>\n"; }

String Program::help(const String& program)
{
    return syntax(program) + "        " + program + " --help | -h | --version\n\n" +
           "Encodes every frame of the first video stream of a video file as one field of an NTSC composite\n"
           "signal sampled at four times the colour subcarrier. The samples go to a file named after the\n"
           "input with \".ntsc\" appended (clip.avi gives clip.avi.ntsc), which cvdecode decodes.\n";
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

    // The input is decoded on a thread of its own while the fields are encoded here.
    const FileSystemObject inputPath(argument);
    FrameReader frames(inputPath.systemPath().toStdString());
    const BitmapHeader header = BitmapHeader::read(frames.format().data());

    // An output named after the input's (or "output=NAME") ending in .cvbs
    // or .cvbsy is a CVBS capture.
    if (_arguments.count() >= 3) {
        static constexpr std::string_view prefix = "output=";
        const std::string_view given = _arguments[2].view();
        const FileSystemObject named(
            given.substr(0, prefix.size()) == prefix ? String(given.substr(prefix.size())) : _arguments[2]);
        if (CvbsWriter::isCvbsName(named.name())) {
            encodeToCvbs(frames, header, named);
            return;
        }
    }

    // The extension is appended to the whole argument: clip.avi gives
    // clip.avi.ntsc. The samples go to a temporary file that takes the final
    // name when the run ends, also when it fails or is interrupted: then it
    // holds the whole fields written so far.
    const FileSystemObject outputPath(argument + ".ntsc");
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
            output.commit();
        } catch (...) {
        }
        throw;
    }
    output.commit();
    Interruption::throwIfRequested();
}

} // namespace cvencode
