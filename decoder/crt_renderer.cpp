#include "decoder/crt_renderer.h"

#include "decoder/beam_kernel.h"
#include "decoder/bleeding.h"

#include <algorithm>
#include <cstddef>

namespace {

// Rows of the intermediate image resampled at a time.
constexpr int rowBand = 8;

} // namespace

void CRTRenderer::setOffset(float x0, float y0)
{
    update(settings_.offsetX, x0);
    update(settings_.offsetY, y0);
}

void CRTRenderer::setScale(float sx, float sy)
{
    update(settings_.scaleX, sx);
    update(settings_.scaleY, sy);
}

void CRTRenderer::setOutputSize(int width, int height)
{
    update(settings_.outputWidth, width);
    update(settings_.outputHeight, height);
}

// The vertical pass decides the rows the horizontal pass must produce, and
// the horizontal pass the columns the driver must supply.
bool CRTRenderer::prepare()
{
    if (!dirty_)
        return false;
    output_.resize(settings_.outputWidth, settings_.outputHeight);
    buildVerticalPass();
    intermediate_.resize(settings_.outputWidth, vertical_.endRow() - vertical_.firstRow());
    bleedingScratch_.resize(bleedingRowsAtOnce * settings_.outputWidth, 1);
    buildHorizontalPass();
    input_.resize(horizontal_.endColumn() - horizontal_.firstColumn(), vertical_.endRow() - vertical_.firstRow());
    dirty_ = false;
    rowsResampled_ = 0;
    return true;
}

void CRTRenderer::buildVerticalPass()
{
    const Settings& s = settings_;
    const BeamKernel kernel(s.scanlineProfile, s.scaleY, s.scanlineWidth, s.verticalRollOff);
    const float support = BeamKernel::supportRadius(s.scanlineProfile, s.scaleY, s.scanlineWidth, s.verticalLobes);
    vertical_.build(kernel, support, s.outputHeight, s.scaleY, s.offsetY);
}

// Along the scanline the beam has the width of one input column.
void CRTRenderer::buildHorizontalPass()
{
    const Settings& s = settings_;
    const BeamKernel kernel(s.horizontalProfile, s.scaleX, 1.0f, s.horizontalRollOff);
    const float support = BeamKernel::supportRadius(s.horizontalProfile, s.scaleX, 1.0f, s.horizontalLobes);
    horizontal_.build(kernel, support, s.outputWidth, s.scaleX, s.offsetX, s.subPixelSeparation);
}

CRTRenderer::InputWindow CRTRenderer::inputWindow() const
{
    return {horizontal_.firstColumn(), horizontal_.endColumn(), vertical_.firstRow(), vertical_.endRow()};
}

// The passes and their bleeding work band by band, each band bled while it
// is still in the cache: rows of the intermediate image, then strips of
// output columns. Every bled sequence lies within one band, so the result
// is that of bleeding each whole image after its pass.
void CRTRenderer::render(const StripDone& stripDone)
{
    prepare();
    resampleRows(intermediate_.rows());
    rowsResampled_ = 0;
    resampleColumns(stripDone);
}

void CRTRenderer::inputRowsReady(int rows)
{
    if (dirty_)
        return;
    resampleRows(std::min(rows, intermediate_.rows()) / rowBand * rowBand);
}

// Horizontal pass and horizontal bleeding of the rows from those made so
// far up to end: red, green and blue of every row, each a sequence with a
// step of one pixel.
void CRTRenderer::resampleRows(int end)
{
    for (; rowsResampled_ < end; rowsResampled_ = std::min(rowsResampled_ + rowBand, end)) {
        const int first = rowsResampled_;
        const int last = std::min(first + rowBand, end);
        horizontal_.run(input_, intermediate_, first, last);
        bleedRows(intermediate_.row(first), intermediate_.rowFloats(), last - first, intermediate_.width(),
                  settings_.horizontalBleeding, bleedingScratch_.data());
    }
}

// Vertical pass and vertical bleeding: every channel of every column, each
// a sequence with a step of one row.
void CRTRenderer::resampleColumns(const StripDone& stripDone)
{
    constexpr std::ptrdiff_t band = 256;   // floats: 1 KB of each row
    const std::ptrdiff_t floats = output_.rowFloats();
    const std::ptrdiff_t samples = 3 * static_cast<std::ptrdiff_t>(output_.width());
    for (std::ptrdiff_t first = 0; first < floats; first += band) {
        const std::ptrdiff_t end = std::min(first + band, floats);
        vertical_.run(intermediate_, output_, first, end);
        const auto sequences = static_cast<int>(std::min(end, samples) - first);
        if (sequences > 0)
            bleed(output_.data() + first, output_.rowFloats(), sequences, output_.rows(), settings_.scanlineBleeding);
        if (stripDone)
            stripDone(first, end);
    }
}
