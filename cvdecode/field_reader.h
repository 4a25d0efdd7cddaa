#pragma once
// The reader stage of the field pipeline: runs the sample reader over the
// input, field after field, and turns each field into a self-contained
// FieldRecord. It does in order everything that carries from one field to
// the next: the burst of a field's last line is the first line's burst of
// the next, and the renderer of a field's parity keeps the rows of its
// input image that the field does not write. The reader follows each
// parity's input image as the renderer would have it (its rows, and when a
// new phase makes the image grow and start again from zeros) and records,
// for every row, which field's line it holds, so that a worker can rebuild
// exactly that image with none of the earlier fields at hand.
#include "composite/sample_reader.h"
#include "crt/crt_renderer.h"
#include "cvdecode/field_record.h"
#include "cvdecode/run_geometry.h"

#include <array>
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

class FieldReader
{
public:
    // renderer: the renderers' settings as the run first prepares them;
    // lineReach: the samples from a line's start that decoding it reads;
    // frameBefore: whether records carry the lines of one frame earlier.
    FieldReader(SampleReader& reader, const CRTRenderer::Settings& renderer, const RunGeometry& constants,
                std::size_t lineReach, bool frameBefore = false);

    // Reads the next field into the record; false at the end of the input.
    bool next(FieldRecord& record);

private:
    // A row of a parity's input image: the line held (none: zeros) and its burst.
    struct Row
    {
        std::shared_ptr<const SampleBlock> block;
        std::shared_ptr<const SampleBlock> chromaBlock; // a pair's chroma at the block's positions
        std::ptrdiff_t position = 0;
        BurstBins burst = initialBurst;
    };

    // The input image of one parity's renderer as the reader follows it.
    struct Picture
    {
        float offsetY = 0;
        int firstRow = 0; // r0 of the renderer's window
        int rows = 0;
        std::ptrdiff_t bufferBytes = 0; // the image's array: it grows only, and then starts from zeros
        std::vector<Row> lines; // rows that lines are stored into
    };

    void followPhase(Picture& picture, float offsetY);
    struct Rows
    {
        int first = 0;
        int count = 0;
    };
    Rows rowsAt(float offsetY);
    void carryEarlierRows(Picture& picture, int ownLines, int storedRows, FieldRecord& record) const;
    void carryFrameBefore(const Picture& picture, int ownLines, FieldRecord& record) const;

    SampleReader& _reader;
    CRTRenderer::Settings _renderer;
    RunGeometry _constants;
    int _inputWidth = 0;
    std::ptrdiff_t _lineReach = 0;
    bool _frameBefore = false;
    std::array<Picture, 2> _pictures;
    std::vector<std::pair<float, Rows>> _rowsAtOffset; // input rows for each vertical offset met
    FieldRecord _previous; // the field before, for a plain picture
    BurstBins _burst = initialBurst;
    int _field = 0;
};
