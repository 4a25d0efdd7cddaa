#include "cvdecode/run_geometry.h"

#include "composite/composite_signal.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Truncation toward zero into an int. NaN gives 0 and values beyond the
// int range give its limits, so that absurd settings reach the run's size
// check instead of an undefined conversion.
int truncated(double value)
{
    if (std::isnan(value))
        return 0;
    if (value <= static_cast<double>(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    if (value >= static_cast<double>(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    return static_cast<int>(value);
}

} // namespace

RunGeometry RunGeometry::derive(const RunSettings& settings)
{
    RunGeometry c;
    const auto aspect = static_cast<float>(settings.aspectRatio);
    const auto zoom = static_cast<float>(settings.zoom);
    c.scaleX = aspect * 0.5f * zoom;
    c.scaleY = zoom;

    const double margin = 1 + 2 * settings.overscan; // m
    const auto marginF = static_cast<double>(static_cast<float>(margin));
    c.width = truncated(static_cast<double>(c.scaleX * 640.0f) * marginF);
    c.height = truncated(static_cast<double>(zoom * 200.0f) * marginF);
    c.blocksPerLine = truncated((margin * activeColumns + (pixelsPerBlock - 1)) / pixelsPerBlock);
    c.storedLines = fieldRows;

    // The signal's active area, 768 samples by 486 rows of the frame, is
    // centred on the output picture: sx output pixels a sample, sy / 2 a
    // frame row. Input column n is sample n of the line. Frame row R holds
    // line (R - 1) / 2 of its field, counted from the field's start, which
    // a field's row n holds at its phase: n - phase.
    const double left = composite::pictureWidth / 2.0 - c.width / (2.0 * static_cast<double>(c.scaleX));
    const double top = composite::pictureHeight / 2.0 - c.height / static_cast<double>(zoom);
    // The three-line comb decodes the middle of three lines: a row holds
    // the line after the one it was read at.
    const double g = settings.combFilter >= 2 ? -1.0 : 0.0;
    c.offsetX = left + 0.5 / c.scaleX - 0.5;
    c.offsetY = (top - 1.5) / 2 + 0.5 / zoom + g;
    if (settings.tube == 0) {
        c.plain = true;
        c.width = composite::pictureWidth;
        c.height = composite::pictureHeight;
        c.storedLines = plainWindow.r1 - plainWindow.r0;
        c.blocksPerLine = (plainFirstPixel + composite::pictureWidth + pixelsPerBlock - 1) / pixelsPerBlock;
        c.offsetX = 0;
        c.offsetY = g;
    }
    return c;
}

CRTRenderer::InputWindow RunGeometry::reachFor(const CRTRenderer::Settings& renderer) const
{
    return plain ? plainWindow : CRTRenderer::inputWindowFor(renderer);
}

CRTRenderer::InputWindow RunGeometry::readerReach(const CRTRenderer::Settings& renderer) const
{
    if (plain)
        return plainWindow;
    CRTRenderer::Settings highest = renderer;
    highest.offsetY = verticalOffset(-0.25f);
    CRTRenderer::InputWindow window = CRTRenderer::inputWindowFor(renderer);
    window.r0 = std::min(window.r0, CRTRenderer::inputWindowFor(highest).r0);
    return window;
}

float RunGeometry::verticalOffset(float phase) const
{
    return static_cast<float>(offsetY + static_cast<double>(phase));
}
