#include "cvdecode/run_constants.h"

#include "foundation/composite_signal.h"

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

RunConstants RunConstants::derive(const RunSettings& settings)
{
    RunConstants c;
    const auto aspect = static_cast<float>(settings.aspectRatio);
    const auto zoom = static_cast<float>(settings.zoom);
    const auto overscan = static_cast<float>(settings.overscan);
    c.scaleX = aspect * 0.5f * zoom;
    c.scaleY = zoom;

    const double margin = 1 + 2 * settings.overscan; // m
    const auto marginF = static_cast<double>(static_cast<float>(margin));
    c.width = truncated(static_cast<double>(c.scaleX * 640.0f) * marginF);
    c.height = truncated(static_cast<double>(zoom * 200.0f) * marginF);
    c.storedLines = truncated(margin * activeLines);
    c.blocksPerLine = truncated((margin * activeColumns + (pixelsPerBlock - 1)) / pixelsPerBlock);

    // The three-line comb decodes the middle of three lines, so its picture
    // sits one line lower and two samples further right.
    const double e = settings.combFilter >= 2 ? -30.5 : -32.5;
    const double g = settings.combFilter >= 2 ? -1.0 : 0.0;
    c.offsetX = static_cast<double>(64.0f - overscan * 640.0f) + 0.5 / c.scaleX + e;
    c.offsetY = static_cast<double>(20.0f - overscan * 200.0f) + 0.5 / zoom + g;
    if (settings.tube == 0) {
        c.plain = true;
        c.width = composite::pictureWidth;
        c.height = composite::pictureHeight;
        c.storedLines = plainWindow.r1 - plainWindow.r0;
        c.blocksPerLine = (plainFirstPixel + composite::pictureWidth + pixelsPerBlock - 1) / pixelsPerBlock;
        // Rows decoded with the three-line comb hold the line after the one read.
        c.offsetY = g;
    }
    return c;
}

CRTRenderer::InputWindow RunConstants::reachFor(const CRTRenderer::Settings& renderer) const
{
    return plain ? plainWindow : CRTRenderer::inputWindowFor(renderer);
}

float RunConstants::verticalOffset(float phase) const
{
    return static_cast<float>(offsetY + static_cast<double>(phase));
}
