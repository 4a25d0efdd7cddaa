#include "cvencode/cvbs_encoding.h"

#include "composite/composite_encoder.h"
#include "composite/composite_signal.h"
#include "cvencode/cvbs_writer.h"
#include "cvencode/frame_source.h"
#include "foundation/platform/interruption.h"
#include "foundation/progress_display.h"

#include <algorithm>
#include <cmath>

namespace {

// A new frame buffer holds a full NTSC frame of 525 lines of 768 pixels.
constexpr int initialWidth = 768;
constexpr int initialHeight = 525;
// The code of blanking (0 IRE) in the sample file.
constexpr unsigned char blankingCode = 60;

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

CvbsEncoding::CvbsEncoding(const FileSystemObject& output)
    : _writer(output), _grey(frameBuffer(initialWidth, initialHeight)), _composite(composite::samplesPerField),
      _luma(_writer.pair() ? composite::samplesPerField : 0)
{}

void CvbsEncoding::encode(const FrameBuffer& frame, int h)
{
    _encoder.encodeField(frame, h, _composite.data());
    if (_writer.pair()) {
        makeGrey(frame, _grey);
        _encoder.encodeField(_grey, h, _luma.data());
        removeBurst(h, _luma.data());
    }
}

void CvbsEncoding::start()
{
    if (_started)
        return;
    _started = true;
    // The vertical interval before the first field does not depend on the
    // picture: that of a black one, the last of the colour sequence.
    encode(frameBuffer(initialWidth, initialHeight), composite::fieldsPerColourCycle - 1);
    _writer.writeLeadIn(_composite.data(), _luma.data());
}

void CvbsEncoding::writeField(const FrameBuffer& frame, int h)
{
    start();
    encode(frame, h);
    _writer.writeField(_composite.data(), _luma.data());
}

void CvbsEncoding::finish(const FrameBuffer& last, int h)
{
    start();
    // A half-full last frame is completed with the next field of the last picture.
    if (_writer.needsPadding())
        encode(last, h);
    _writer.finish(_composite.data(), _luma.data());
}

void CvbsEncoding::keepWholeFrames() noexcept { _writer.keepWholeFrames(); }
