#include "cvencode/cvbs_encoding.h"

#include "composite/composite_encoder.h"
#include "cvencode/cvbs_writer.h"
#include "cvencode/frame_source.h"
#include "composite/composite_signal.h"
#include "foundation/platform/interruption.h"
#include "foundation/progress_display.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// A new frame buffer holds a full NTSC frame of 525 lines of 768 pixels.
constexpr int initialWidth = 768;
constexpr int initialHeight = 525;
// The code of blanking (0 IRE) in the sample file.
constexpr unsigned char blankingCode = 60;

String frameProgressLine(int framesDone, int frameCount, double seconds)
{
    const double perSecond = seconds > 0 ? std::min(framesDone / seconds, 1e9) : 0.0;
    return String("Frame ") + decimal(framesDone) + " of " + decimal(frameCount) + ", "
        + decimal(static_cast<int>(std::lround(perSecond))) + " fields per second";
}

// The picture's luma alone: every pixel of the encoded area grey at its luma.
void makeGrey(const FrameBuffer& frame, FrameBuffer& grey)
{
    growFrameBuffer(grey, frame.width(), frame.height());
    const int width = std::min(frame.width(), composite::pictureWidth);
    const int rows = std::min(frame.height(), composite::pictureHeight);
    for (int r = 0; r < rows; ++r) {
        const unsigned char* in = frame.row(r);
        unsigned char* out = grey.row(r);
        for (int x = 0; x < width; ++x, in += 3, out += 3) {
            const float y = 0.587f * in[1] + 0.299f * in[0] + 0.114f * in[2];
            out[0] = out[1] = out[2] = static_cast<unsigned char>(std::clamp(std::lround(y), 0L, 255L));
        }
    }
}

// Takes the burst out of field h's codes: it belongs to the chroma.
void removeBurst(int h, unsigned char* codes)
{
    for (int i = 0; i < composite::samplesPerField; ++i) {
        const int a = h * composite::samplesPerField + i;
        const int x = a % composite::samplesPerLine;
        // Position in the field's vertical timing: lines with a burst start
        // after the 18 equalizing and vertical-sync half lines.
        const int b = (a + 18342) % composite::samplesPerField;
        if (b >= 8190 && x >= 858 && x <= 899)
            codes[i] = blankingCode;
    }
}

} // namespace

void encodeToCvbs(FrameReader& frames, const BitmapHeader& header, const FileSystemObject& output)
{
    CvbsWriter writer(output);
    const CompositeEncoder encoder;
    FrameBuffer frame = frameBuffer(initialWidth, initialHeight);
    FrameBuffer grey = frameBuffer(initialWidth, initialHeight);
    std::vector<unsigned char> composite(composite::samplesPerField);
    std::vector<unsigned char> luma(writer.pair() ? composite::samplesPerField : 0);
    const auto encode = [&](int h) {
        encoder.encodeField(frame, h, composite.data());
        if (writer.pair()) {
            makeGrey(frame, grey);
            encoder.encodeField(grey, h, luma.data());
            removeBurst(h, luma.data());
        }
    };
    Interruption::install();
    try {
        // The vertical interval before the first field does not depend on the picture.
        encode(composite::fieldsPerColourCycle - 1);
        writer.writeLeadIn(composite.data(), luma.data());
        ProgressDisplay progress(frames.frameCount(), frameProgressLine);
        int h = 0; // field of the colour sequence, 0..3
        for (int index = 0; index < frames.frameCount() && !Interruption::requested(); ++index) {
            takeFrame(header, frames.next(), frame);
            encode(h);
            h = (h + 1) % composite::fieldsPerColourCycle;
            writer.writeField(composite.data(), luma.data());
            progress.update(index + 1);
        }
        // A half-full last frame is completed with the next field of the last picture.
        if (writer.needsPadding())
            encode(h);
        writer.finish(composite.data(), luma.data());
    } catch (...) {
        writer.keepWholeFrames();
        throw;
    }
    Interruption::throwIfRequested();
}
