#include "crt/crt_renderer.h"

#include "crt/beam_kernel.h"

#include <algorithm>
#include <cstddef>

namespace {

// Rows of the intermediate image resampled at a time.
constexpr int rowBand = 8;

} // namespace

void CRTRenderer::setSettings(const Settings& settings)
{
    if (settings == _settings)
        return;
    _settings = settings;
    _dirty = true;
}

void CRTRenderer::setOffset(float x0, float y0)
{
    Settings moved = _settings;
    moved.offsetX = x0;
    moved.offsetY = y0;
    setSettings(moved);
}

// The vertical pass decides the rows the horizontal pass must produce, and
// the horizontal pass the columns the driver must supply.
bool CRTRenderer::prepare()
{
    if (!_dirty)
        return false;
    _output.resize(_settings.outputWidth, _settings.outputHeight);
    // The nominal 640 columns of the active line fill the tube's face.
    _mask.build(_settings.mask, _settings.maskSize, _settings.outputWidth, _settings.outputHeight,
                _settings.scaleX * 640.0f);
    _mask.setHeadroom(_settings.hdr != 0);
    buildVerticalPass(_settings, _vertical);
    _gunsMoved = buildGunPasses(_settings, _vertical, _guns);
    _halation.build(_settings.halation, _settings.diffusion, _settings.outputWidth, _settings.outputHeight);
    _face.build({_settings.curvature, _settings.curvatureShape, _settings.cornerRadius, _settings.vignette},
                _settings.outputWidth, _settings.outputHeight);
    if (_face.active())
        _faced.resize(_settings.outputWidth, _settings.outputHeight);
    _intermediate.resize(_settings.outputWidth, _vertical.endRow() - _vertical.firstRow());
    _bleedingScratch.resize(bleedingRowsAtOnce * _settings.outputWidth, 1);
    if (!_horizontalBuilt || !sameHorizontalPass(_settings, _horizontalSettings) || _horizontalLevel != vectorLevel()) {
        buildHorizontalPass(_settings, _horizontal);
        _horizontalSettings = _settings;
        _horizontalLevel = vectorLevel();
        _horizontalBuilt = true;
    }
    _input.resize(_horizontal.endColumn() - _horizontal.firstColumn(), _vertical.endRow() - _vertical.firstRow());
    _dirty = false;
    _rowsResampled = 0;
    return true;
}

void CRTRenderer::shareWith(const CRTRenderer& other)
{
    // An image takes the other's array when that holds at least as much as
    // its own, which then still holds the image's size.
    const auto adopt = [](FloatImage& image, const FloatImage& from) {
        if (image.buffer().data() == from.buffer().data() || from.bufferBytes() < image.bufferBytes())
            return;
        const int width = image.width();
        const int rows = image.rows();
        image = from;
        image.resize(width, rows);
    };
    adopt(_input, other._input);
    adopt(_intermediate, other._intermediate);
    adopt(_output, other._output);
    adopt(_bleedingScratch, other._bleedingScratch);
    if (other._horizontalBuilt && !_horizontalBuilt) {
        _horizontal = other._horizontal;
        _horizontalSettings = other._horizontalSettings;
        _horizontalLevel = other._horizontalLevel;
        _horizontalBuilt = true;
    }
}

// The settings that buildHorizontalPass reads.
bool CRTRenderer::sameHorizontalPass(const Settings& a, const Settings& b)
{
    return a.horizontalProfile == b.horizontalProfile && a.scaleX == b.scaleX
        && a.horizontalRollOff == b.horizontalRollOff && a.horizontalLobes == b.horizontalLobes
        && a.outputWidth == b.outputWidth && a.offsetX == b.offsetX && a.subPixelSeparation == b.subPixelSeparation
        && a.redConvergence[0] == b.redConvergence[0] && a.blueConvergence[0] == b.blueConvergence[0];
}

void CRTRenderer::buildVerticalPass(const Settings& s, VerticalPass& vertical)
{
    const BeamKernel kernel(s.scanlineProfile, s.scaleY, s.scanlineWidth, s.verticalRollOff);
    const float support = BeamKernel::supportRadius(s.scanlineProfile, s.scaleY, s.scanlineWidth, s.verticalLobes);
    vertical.build(kernel, support, s.outputHeight, s.scaleY, s.offsetY);
}

// A gun moved down by y scanlines paints each output row with the beam of
// the scanline y above: its pass is green's with the offset less y.
bool CRTRenderer::buildGunPasses(const Settings& s, VerticalPass& vertical, VerticalPass& guns)
{
    if (s.redConvergence[1] == 0.0f && s.blueConvergence[1] == 0.0f)
        return false;
    const float moves[2] = {s.redConvergence[1], s.blueConvergence[1]};
    std::array<VerticalPass, 2> moved;
    for (std::size_t g = 0; g < moved.size(); ++g) {
        Settings gun = s;
        gun.offsetY = s.offsetY - moves[g];
        buildVerticalPass(gun, moved[g]);
        vertical.widen(moved[g].firstRow(), moved[g].endRow());
    }
    guns.combineGuns(moved[0], vertical, moved[1]);
    return true;
}

// Along the scanline the beam has the width of one input column.
void CRTRenderer::buildHorizontalPass(const Settings& s, HorizontalPass& horizontal)
{
    const BeamKernel kernel(s.horizontalProfile, s.scaleX, 1.0f, s.horizontalRollOff);
    const float support = BeamKernel::supportRadius(s.horizontalProfile, s.scaleX, 1.0f, s.horizontalLobes);
    horizontal.build(kernel, support, s.outputWidth, s.scaleX, s.offsetX, s.subPixelSeparation,
                     {s.redConvergence[0], 0.0f, s.blueConvergence[0]});
}

CRTRenderer::InputWindow CRTRenderer::inputWindow() const
{
    return {_horizontal.firstColumn(), _horizontal.endColumn(), _vertical.firstRow(), _vertical.endRow()};
}

CRTRenderer::InputWindow CRTRenderer::inputWindowFor(const Settings& settings)
{
    VerticalPass vertical;
    HorizontalPass horizontal;
    buildVerticalPass(settings, vertical);
    VerticalPass guns;
    buildGunPasses(settings, vertical, guns);
    buildHorizontalPass(settings, horizontal);
    return {horizontal.firstColumn(), horizontal.endColumn(), vertical.firstRow(), vertical.endRow()};
}

std::size_t CRTRenderer::glassBytes(const Settings& s)
{
    const TubeFace::Shape face{s.curvature, s.curvatureShape, s.cornerRadius, s.vignette};
    const std::size_t faced = TubeFace::changesPicture(face)
        ? static_cast<std::size_t>(FloatImage::bufferBytes(s.outputWidth, s.outputHeight))
        : 0;
    return Halation::bytesFor(s.halation, s.diffusion, s.outputWidth, s.outputHeight) + faced;
}

// The passes and their bleeding work band by band, each band bled while it
// is still in the cache: rows of the intermediate image, then strips of
// output columns. Every bled sequence lies within one band, so the result
// is that of bleeding each whole image after its pass.
void CRTRenderer::render(const StripDone& stripDone, Strips strips)
{
    prepare();
    resampleRows(_intermediate.rows());
    _rowsResampled = 0;
    resampleColumns(stripDone, strips);
}

void CRTRenderer::inputRowsReady(int rows)
{
    if (_dirty)
        return;
    resampleRows(std::min(rows, _intermediate.rows()) / rowBand * rowBand);
}

// Horizontal pass and horizontal bleeding of the rows from those made so
// far up to end: red, green and blue of every row, each a sequence with a
// step of one pixel.
void CRTRenderer::resampleRows(int end)
{
    for (; _rowsResampled < end; _rowsResampled = std::min(_rowsResampled + rowBand, end)) {
        const int first = _rowsResampled;
        const int last = std::min(first + rowBand, end);
        _horizontal.run(_input, _intermediate, first, last);
        _bleeding.bleedRows(_intermediate.row(first), _intermediate.rowFloats(), last - first, _intermediate.width(),
                            _settings.horizontalBleeding, _bleedingScratch.data());
    }
}

// Vertical pass and vertical bleeding (every channel of every column, each
// a sequence with a step of one row), then the mask.
void CRTRenderer::resampleColumns(const StripDone& stripDone, Strips strips)
{
    if (throughFace()) {
        finishPicture(stripDone);
        return;
    }
    const bool passing = strips == Strips::passing && stripDone;
    if (passing && (_passingStrip.width() != _output.width() || _passingStrip.rows() != _output.rows()))
        _passingStrip.resizeColumnWindow(_output.width(), _output.rows(), stripFloats);
    FloatImage& picture = passing ? _passingStrip : _output;
    const std::ptrdiff_t floats = _output.rowFloats();
    const std::ptrdiff_t samples = 3 * static_cast<std::ptrdiff_t>(_output.width());
    for (std::ptrdiff_t first = 0; first < floats; first += stripFloats) {
        const std::ptrdiff_t end = std::min(first + stripFloats, floats);
        if (passing)
            _passingStrip.placeColumnWindow(first);
        rowsPass().run(_intermediate, picture, first, end);
        const auto sequences = static_cast<int>(std::min(end, samples) - first);
        if (sequences > 0)
            _bleeding.bleed(picture.row(0) + first, picture.rowStep(), sequences, picture.rows(),
                            _settings.scanlineBleeding);
        _mask.apply(picture, first, end);
        if (stripDone)
            stripDone(picture, first, end);
    }
}

// The glow and the face need the whole picture: every strip is made and
// bled in the output image, which then takes the glow, the mask and the
// face before any strip is handed on.
void CRTRenderer::finishPicture(const StripDone& stripDone)
{
    const std::ptrdiff_t floats = _output.rowFloats();
    const std::ptrdiff_t samples = 3 * static_cast<std::ptrdiff_t>(_output.width());
    for (std::ptrdiff_t first = 0; first < floats; first += stripFloats) {
        const std::ptrdiff_t end = std::min(first + stripFloats, floats);
        rowsPass().run(_intermediate, _output, first, end);
        const auto sequences = static_cast<int>(std::min(end, samples) - first);
        if (sequences > 0)
            _bleeding.bleed(_output.row(0) + first, _output.rowStep(), sequences, _output.rows(),
                            _settings.scanlineBleeding);
    }
    _halation.apply(_output);
    _mask.apply(_output, 0, floats);
    FloatImage& picture = _face.active() ? _faced : _output;
    if (_face.active())
        _face.project(_output, _faced);
    if (!stripDone)
        return;
    for (std::ptrdiff_t first = 0; first < floats; first += stripFloats)
        stripDone(picture, first, std::min(first + stripFloats, floats));
}
