#include "cvencode/encoder_program.h"

#include "composite/composite_encoder.h"
#include "cvencode/frame_reader.h"
#include "cvencode/frame_source.h"
#include "foundation/progress_display.h"

#include <algorithm>
#include <cmath>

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

void Program::run()
{
    if (_arguments.count() < 2) {
        console().write(String("Syntax: ") + _arguments[0] + " <input file name>\n");
        return;
    }
    const String& argument = _arguments[1];

    // The input is decoded on a thread of its own while the fields are encoded here.
    const FileSystemObject inputPath(argument);
    FrameReader frames(inputPath.path().toStdString());
    const BitmapHeader header = BitmapHeader::read(frames.format().data());

    // The extension is appended to the whole argument: clip.avi gives clip.avi.ntsc.
    const FileSystemObject outputPath(argument + ".ntsc");
    const Stream output = Stream::openWrite(outputPath);

    FrameBuffer frame = frameBuffer(initialWidth, initialHeight);
    const CompositeEncoder encoder;
    Array<unsigned char> samples;
    samples.ensure(composite::samplesPerField);   // one sample buffer for the whole run
    ProgressDisplay progress(frames.frameCount(), frameProgressLine);
    int h = 0;   // field of the colour sequence, 0..3
    for (int index = 0; index < frames.frameCount(); ++index) {
        takeFrame(header, frames.next(), frame);
        encoder.encodeField(frame, h, samples.data());
        h = (h + 1) % composite::fieldsPerColourCycle;
        output.write(samples.data(), composite::samplesPerField);   // one write per field
        progress.update(index + 1);
    }
}

} // namespace cvencode
