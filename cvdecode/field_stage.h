#pragma once
// The field stage of the pipeline: what one worker thread owns to turn a
// FieldRecord into a frame: a composite decoder with buffers of its own
// (running transforms planned on the main thread), a transfer table and
// picture composer, and a pair of renderers, one per field parity, so that
// each keeps the kernels of its parity's phase. It is made on the worker's
// thread from plain settings and fills the input image of the record's
// renderer row by row exactly as the record describes, then renders and
// composes the frame into a bitmap strip by strip.
#include "composite/composite_decoder.h"
#include "composite/decoder_settings.h"
#include "crt/crt_renderer.h"
#include "crt/picture_composer.h"
#include "crt/pq_encoder.h"
#include "crt/transfer_table.h"
#include "cvdecode/field_record.h"
#include "cvdecode/signal_picture.h"
#include "foundation/video_colour.h"

#include <array>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

class FieldStage
{
public:
    struct Settings
    {
        DecoderSettings decoder;
        CRTRenderer::Settings renderer;
        bool showClipping = false;
        int decodedPixels = 0;
        int storedLines = 0;
        int firstPixel = 0; // the decoded pixel of the renderers' first input column
        // No tube: the decoded lines go straight into the frame, the field
        // woven with the one before it.
        bool plain = false;
        // In HDR the frame is coded by the perceptual quantiser once the
        // whole picture is final.
        VideoColour colour;
    };

    FieldStage(const Settings& settings, const CompositeDecoder::Transforms& transforms);

    // Renders the field into the bitmap, which has the output picture's size,
    // with an optional step over each strip of the rendered picture (floats
    // first up to end of every row, as the renderer finishes them) before
    // the strip is composed: the phosphor's glow, which must see each strip
    // of the fields in their order. Given wait false, the step may decline a
    // strip whose time has not come yet by returning false; the stage then
    // offers it again after later strips, and once the render is done with
    // wait true, when the step must take it.
    using StripStep = std::function<bool(FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end, bool wait)>;
    void render(const FieldRecord& field, const Bitmap& bitmap, const StripStep& step = {});

private:
    void fillInput(const FieldRecord& field, CRTRenderer& renderer);
    void renderPlain(const FieldRecord& field, const Bitmap& bitmap);
    void storePlainRows(const std::vector<RowSource>& rows, const SampleBlock* samples, const SampleBlock* chroma,
                        float offsetY, const std::vector<std::ptrdiff_t>& frameBefore,
                        const SampleBlock* frameBeforeSamples, const Bitmap& bitmap);
    void decodeRow(const RowSource& row, const SampleBlock& samples, const SampleBlock* chroma, std::size_t r,
                   const std::vector<std::ptrdiff_t>& frameBefore, const SampleBlock* frameBeforeSamples);

    Settings _settings;
    CompositeDecoder _decoder;
    TransferTable _table;
    PictureComposer _composer;
    SignalPicture _plain;
    PQEncoder _pq;
    std::array<CRTRenderer, 2> _renderers;
    std::vector<unsigned char> _decodedLine;
    std::vector<std::pair<std::ptrdiff_t, std::ptrdiff_t>> _declinedStrips; // first and end of each
};
