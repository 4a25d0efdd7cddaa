#pragma once
// The numbers a cvdecode run derives once from its settings: the output
// picture's size, the renderers' scale and base offsets, how many decoded
// lines a field stores and how many 448-pixel blocks each line decodes.
// Each is computed in the precision the picture geometry was tuned with:
// single precision where a value is rounded to float, double elsewhere, so
// that sizes land exactly (640 x 480 at the defaults, not 639 x 479).
#include "composite/composite_signal.h"
#include "composite/sample_reader.h"
#include "crt/crt_renderer.h"
#include "cvdecode/run_settings.h"

struct RunGeometry
{
    // The nominal picture of the tube: 640 composite samples of 200
    // scanlines, of the 768 x 243 a field's active area holds, which
    // overscan widens by its fraction on every side.
    static constexpr int activeColumns = 640;
    static constexpr int activeLines = 200;
    static constexpr int pixelsPerBlock = 448;
    // Each field becomes one frame: 60000/1001 frames a second.
    static constexpr int frameRateNumerator = 60000;
    static constexpr int frameRateDenominator = 1001;

    float scaleX = 0; // sx: output pixels per composite sample
    float scaleY = 0; // f(zoom): output pixels per scanline
    int width = 0; // output picture
    int height = 0;
    int storedLines = 0; // decoded lines per field written into the renderer
    // Every line of a field that the renderer's window has room for is
    // stored: the field's 263 lines and as many again above them.
    static constexpr int fieldRows = 526;
    int blocksPerLine = 0; // decoding blocks per line
    double offsetX = 0; // x0: input column (signal sample) of output pixel 0
    double offsetY = 0; // y0: input row of output row 0, before the field's phase
    // Without a tube (the setting tube 0) the picture is the decoded signal
    // itself: one pixel per sample of the 768-sample active line and one row
    // per line of the 486-line frame, the two fields woven.
    bool plain = false;

    static RunGeometry derive(const RunSettings& settings);

    // The renderer's vertical offset for a field of sub-line phase phi.
    float verticalOffset(float phase) const;
    float horizontalOffset() const { return static_cast<float>(offsetX); }
    // The tube's settings with the picture placed: scale, output size and
    // the offsets of a field of phase 0.
    CRTRenderer::Settings placed(CRTRenderer::Settings tube) const
    {
        tube.scaleX = scaleX;
        tube.scaleY = scaleY;
        tube.offsetX = horizontalOffset();
        tube.offsetY = verticalOffset(0.0f);
        tube.outputWidth = width;
        tube.outputHeight = height;
        return tube;
    }
    // The part of the decoded field a plain picture takes from the reader:
    // the active line's samples, and the rows from one line above the
    // field's first picture line (the three-line comb's row of it) to its
    // last; the decoded pixel of the first sample.
    static constexpr CRTRenderer::InputWindow plainWindow{0, composite::pictureWidth, -1, 243};
    static constexpr int plainFirstPixel =
        SampleReader::decodedPixelOf(plainWindow.c0, SampleReader::extraLeftFor(plainWindow.c0));
    // The renderers' input window for these settings, or the plain window.
    CRTRenderer::InputWindow reachFor(const CRTRenderer::Settings& renderer) const;
    // What the reader reads for them: the window over every phase a field
    // may have (-1/4 .. 3/4 of a line), whose top row lies highest at the
    // lowest phase.
    CRTRenderer::InputWindow readerReach(const CRTRenderer::Settings& renderer) const;

    // The decoded pixel of the renderer's first input column c0, once the
    // reader keeps the extra samples left of each line that c0 asks for.
    static int firstPixelFor(int c0) { return SampleReader::decodedPixelOf(c0, SampleReader::extraLeftFor(c0)); }
    // The reader's left column for that: it keeps the samples left of it.
    static int readerLeftColumn(int c0) { return -SampleReader::extraLeftFor(c0); }

    // Decoded pixels per line: blocks x 448.
    int decodedPixels() const { return blocksPerLine * pixelsPerBlock; }
};
