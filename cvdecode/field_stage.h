#pragma once
// The field stage of the pipeline: what one worker thread owns to turn a
// FieldRecord into a frame: a composite decoder with buffers of its own
// (running transforms planned on the main thread), a transfer table and
// picture composer, and a pair of renderers, one per field parity, so that
// each keeps the kernels of its parity's phase. It is made on the worker's
// thread from plain settings and fills the input image of the record's
// renderer row by row exactly as the record describes, then renders and
// composes the frame into a bitmap.
#include "composite/composite_decoder.h"
#include "composite/decoder_settings.h"
#include "crt/crt_renderer.h"
#include "crt/picture_composer.h"
#include "crt/transfer_table.h"
#include "cvdecode/field_record.h"

#include <array>
#include <functional>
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
    };

    FieldStage(const Settings& settings, const CompositeDecoder::Transforms& transforms);

    // Renders the field into the bitmap, which has the output picture's size,
    // with an optional step over the whole rendered picture before it is
    // composed (the phosphor's glow, which must see the fields in order).
    using PictureStep = std::function<void(FloatImage& picture)>;
    void render(const FieldRecord& field, const Bitmap& bitmap, const PictureStep& step = {});

private:
    void fillInput(const FieldRecord& field, CRTRenderer& renderer);

    Settings _settings;
    CompositeDecoder _decoder;
    TransferTable _table;
    PictureComposer _composer;
    std::array<CRTRenderer, 2> _renderers;
    std::vector<unsigned char> _decodedLine;
};
