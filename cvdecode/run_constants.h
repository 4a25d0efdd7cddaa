#pragma once
// The numbers a cvdecode run derives once from its settings: the output
// picture's size, the renderers' scale and base offsets, how many decoded
// lines a field stores and how many 448-pixel blocks each line decodes.
// Each is computed in the precision the picture geometry was tuned with:
// single precision where a value is rounded to float, double elsewhere, so
// that sizes land exactly (640 x 480 at the defaults, not 639 x 479).
#include "crt/crt_renderer.h"
#include "cvdecode/run_settings.h"

struct RunConstants
{
    // The part of the signal taken as the picture: 640 composite samples of
    // 200 scanlines; overscan adds a margin of its fraction on every side.
    static constexpr int activeColumns = 640;
    static constexpr int activeLines = 200;
    static constexpr int pixelsPerBlock = 448;
    // Each field becomes one frame: 60000/1001 frames a second.
    static constexpr int frameRateNumerator = 60000;
    static constexpr int frameRateDenominator = 1001;

    float scaleX = 0;       // sx: output pixels per composite sample
    float scaleY = 0;       // f(zoom): output pixels per scanline
    int width = 0;          // output picture
    int height = 0;
    int storedLines = 0;    // decoded lines per field written into the renderer
    int blocksPerLine = 0;  // decoding blocks per line
    double offsetX = 0;     // x0: input column of output pixel 0
    double offsetY = 0;     // y0: input row of output row 0, before the field's phase
    // Without a tube (the setting tube 0) the picture is the decoded signal
    // itself: one pixel per sample of the 768-sample active line and one row
    // per line of the 486-line frame, the two fields woven.
    bool plain = false;

    static RunConstants derive(const RunSettings& settings);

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
    // rows from three lines above the field's first picture line to its
    // last, and the columns that put the active line's first sample at
    // decoded pixel plainFirstPixel.
    static constexpr CRTRenderer::InputWindow plainWindow{-24, 745, -3, 243};
    static constexpr int plainFirstPixel = 1;
    // The renderers' input window for these settings, or the plain window.
    CRTRenderer::InputWindow reachFor(const CRTRenderer::Settings& renderer) const;

    // Decoded pixels per line: blocks x 448.
    int decodedPixels() const { return blocksPerLine * pixelsPerBlock; }
};
