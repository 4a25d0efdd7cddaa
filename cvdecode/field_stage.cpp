#include "cvdecode/field_stage.h"

#include "cvdecode/run_geometry.h"
#include "foundation/exception.h"

#include <algorithm>
#include <span>

namespace {

const std::vector<std::ptrdiff_t> noFrameBefore;

} // namespace

FieldStage::FieldStage(const Settings& settings, const CompositeDecoder::Transforms& transforms)
    : _settings(settings), _decoder(transforms), _table(settings.showClipping),
      _composer(_table, settings.decodedPixels, settings.storedLines, settings.firstPixel),
      _plain(settings.decodedPixels, RunGeometry::plainFirstPixel, settings.showClipping),
      _pq(settings.colour.paperWhite, settings.colour.peakLuminance),
      _decodedLine(3 * static_cast<std::size_t>(std::max(0, settings.decodedPixels)))
{
    _decoder.setParameters(settings.decoder);
    _decoder.buildFilters();
    if (settings.plain)
        return;
    // The stage renders one field at a time and writes every row of the
    // input image, so its renderers share their images and the horizontal
    // pass (the larger images, once a phase makes one grow); each keeps the
    // vertical pass of its own parity's phase.
    _renderers[0].setSettings(settings.renderer);
    _renderers[0].prepare();
    _renderers[1].setSettings(settings.renderer);
    _renderers[1].shareWith(_renderers[0]);
    _renderers[1].prepare();
}

void FieldStage::render(const FieldRecord& field, const Bitmap& bitmap, const StripStep& step)
{
    if (_settings.plain) {
        renderPlain(field, bitmap);
        return;
    }
    CRTRenderer& renderer = _renderers[static_cast<std::size_t>(field.parity)];
    renderer.setOffset(_settings.renderer.offsetX, field.offsetY);
    if (renderer.prepare())
        _renderers[1 - static_cast<std::size_t>(field.parity)].shareWith(renderer);
    fillInput(field, renderer);
    // Each strip of the picture is made where the one before was, in the
    // cache, and encoded as soon as it is final, unless the step declines
    // it for now: the render goes on meanwhile instead of waiting, and the
    // strip waits in the output image for its turn.
    FloatImage& picture = renderer.outputImage();
    _declinedStrips.clear();
    // HDR codes pixels, not floats, from the whole picture at the end: its
    // strips stay in the output image.
    const bool hdr = _settings.colour.hdr;
    const auto encodeColumns = [&](const FloatImage& strip, std::ptrdiff_t first, std::ptrdiff_t end) {
        if (!hdr)
            _composer.encodeColumns(strip, bitmap, first, end);
    };
    renderer.render(
        [&](FloatImage& strip, std::ptrdiff_t first, std::ptrdiff_t end) {
            if (!step) {
                encodeColumns(strip, first, end);
                return;
            }
            std::erase_if(_declinedStrips, [&](const std::pair<std::ptrdiff_t, std::ptrdiff_t>& declined) {
                if (!step(picture, declined.first, declined.second, false))
                    return false;
                encodeColumns(picture, declined.first, declined.second);
                return true;
            });
            if (step(strip, first, end, false)) {
                encodeColumns(strip, first, end);
                return;
            }
            for (int y = 0; &strip != &picture && y < strip.rows(); ++y)
                std::copy(strip.row(y) + first, strip.row(y) + end, picture.row(y) + first);
            _declinedStrips.emplace_back(first, end);
        },
        hdr ? CRTRenderer::Strips::inPicture : CRTRenderer::Strips::passing);
    for (const auto& [first, end] : _declinedStrips) {
        step(picture, first, end, true);
        encodeColumns(picture, first, end);
    }
    _declinedStrips.clear();
    if (hdr)
        _pq.encodeFrame(renderer.outputImage(), bitmap);
}

// Every row is written, so nothing of the fields this worker rendered
// before stays in the image.
// Row r of a field, decoded with its line of one frame earlier when the
// record carries one.
void FieldStage::decodeRow(const RowSource& row, const SampleBlock& samples, const SampleBlock* chroma, std::size_t r,
                           const std::vector<std::ptrdiff_t>& frameBefore, const SampleBlock* frameBeforeSamples)
{
    _decoder.setBurst(row.burst);
    const auto chromaSpan = chroma ? std::span<const unsigned char>(*chroma) : std::span<const unsigned char>();
    if (frameBeforeSamples && r < frameBefore.size() && frameBefore[r] >= 0)
        _decoder.decodeLine(std::span<const unsigned char>(samples), row.position,
                            std::span<const unsigned char>(*frameBeforeSamples), frameBefore[r], _decodedLine.data(),
                            chromaSpan);
    else
        _decoder.decodeLine(std::span<const unsigned char>(samples), row.position, _decodedLine.data(), chromaSpan);
}

void FieldStage::fillInput(const FieldRecord& field, CRTRenderer& renderer)
{
    FloatImage& input = renderer.inputImage();
    if (input.rows() != field.rows)
        throw Exception("The field's record does not match the renderer's input image.");
    const auto sources = static_cast<int>(field.rowSources.size());
    for (int r = 0; r < input.rows(); ++r) {
        const RowSource* source = r < sources ? &field.rowSources[static_cast<std::size_t>(r)] : nullptr;
        if (source && source->from != RowSource::From::zeros) {
            const bool own = source->from == RowSource::From::field;
            const SampleBlock& block = own ? *field.samples : *field.earlierSamples;
            const SampleBlock* chroma = own ? field.chromaSamples.get() : field.earlierChromaSamples.get();
            // Rows an earlier field left are decoded without the frame before.
            decodeRow(*source, block, chroma, static_cast<std::size_t>(r), own ? field.frameBefore : noFrameBefore,
                      field.frameBeforeSamples.get());
            _composer.storeLine(_decodedLine.data(), r, input);
        } else {
            std::fill(input.row(r), input.row(r) + 3 * static_cast<std::ptrdiff_t>(input.width()), 0.0f);
        }
        renderer.inputRowsReady(r + 1);
    }
}

// The frame is the field's lines on their rows and the lines of the field
// before on the others; without a field before of the other parity (the
// first field, or a sync lost) the field's lines are repeated instead.
// Rows of the window above the picture are not shown.
void FieldStage::renderPlain(const FieldRecord& field, const Bitmap& bitmap)
{
    const int parity = SignalPicture::parity(field.offsetY);
    storePlainRows(field.rowSources, field.samples.get(), field.chromaSamples.get(), field.offsetY, field.frameBefore,
                   field.frameBeforeSamples.get(), bitmap);
    if (!field.previousRows.empty() && SignalPicture::parity(field.previousOffsetY) != parity)
        storePlainRows(field.previousRows, field.previousSamples.get(), field.previousChromaSamples.get(),
                       field.previousOffsetY, field.previousFrameBefore, field.previousFrameBeforeSamples.get(),
                       bitmap);
    else
        SignalPicture::repeatLines(parity, bitmap);
}

void FieldStage::storePlainRows(const std::vector<RowSource>& rows, const SampleBlock* samples,
                                const SampleBlock* chroma, float offsetY,
                                const std::vector<std::ptrdiff_t>& frameBefore, const SampleBlock* frameBeforeSamples,
                                const Bitmap& bitmap)
{
    const int parity = SignalPicture::parity(offsetY);
    for (int y = parity; y < bitmap.height; y += 2)
        SignalPicture::clearRow(y, bitmap);
    const int top = RunGeometry::plainWindow.r0;
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const RowSource& row = rows[r];
        const int frameRow = SignalPicture::frameRow(top + static_cast<int>(r), offsetY);
        if (row.from != RowSource::From::field || !samples || frameRow < 0 || frameRow >= bitmap.height)
            continue;
        decodeRow(row, *samples, chroma, r, frameBefore, frameBeforeSamples);
        _plain.storeLine(_decodedLine.data(), frameRow, bitmap);
    }
}
