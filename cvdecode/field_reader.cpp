#include "cvdecode/field_reader.h"

#include "crt/float_image.h"

#include <algorithm>

namespace {

constexpr std::size_t offsetsKept = 8;

} // namespace

FieldReader::FieldReader(SampleReader& reader, const CRTRenderer::Settings& renderer, const RunGeometry& constants,
                         std::size_t lineReach, bool frameBefore)
    : _reader(reader), _renderer(renderer), _constants(constants), _lineReach(static_cast<std::ptrdiff_t>(lineReach)),
      _frameBefore(frameBefore)
{
    const CRTRenderer::InputWindow window = constants.reachFor(renderer);
    _inputWidth = window.c1 - window.c0;
    _rowsAtOffset.emplace_back(renderer.offsetY, Rows{window.r0, window.r1 - window.r0});
    // Both renderers start prepared with these settings.
    for (Picture& picture : _pictures) {
        picture.offsetY = renderer.offsetY;
        picture.firstRow = window.r0;
        picture.rows = window.r1 - window.r0;
        picture.bufferBytes = FloatImage::bufferBytes(_inputWidth, picture.rows);
        picture.lines.resize(static_cast<std::size_t>(std::max(0, constants.storedLines)));
    }
}

// A renderer whose offset changes is prepared again: its input image takes
// the new number of rows, in the same array (rows keep what they held) when
// that is large enough, in a new zero-filled one otherwise.
void FieldReader::followPhase(Picture& picture, float offsetY)
{
    if (offsetY == picture.offsetY)
        return;
    picture.offsetY = offsetY;
    const Rows rows = rowsAt(offsetY);
    picture.firstRow = rows.first;
    picture.rows = rows.count;
    const std::ptrdiff_t needed = FloatImage::bufferBytes(_inputWidth, picture.rows);
    if (needed > picture.bufferBytes) {
        picture.bufferBytes = needed;
        std::fill(picture.lines.begin(), picture.lines.end(), Row{});
    }
}

// The input window is worked out from the passes' taps, which takes long
// next to reading a field; a signal's phases take few values.
FieldReader::Rows FieldReader::rowsAt(float offsetY)
{
    for (const auto& [offset, rows] : _rowsAtOffset)
        if (offset == offsetY)
            return rows;
    CRTRenderer::Settings settings = _renderer;
    settings.offsetY = offsetY;
    const CRTRenderer::InputWindow window = _constants.reachFor(settings);
    const Rows rows{window.r0, window.r1 - window.r0};
    // A signal whose phase wanders keeps only the latest few.
    if (_rowsAtOffset.size() >= offsetsKept)
        _rowsAtOffset.erase(_rowsAtOffset.begin());
    _rowsAtOffset.emplace_back(offsetY, rows);
    return rows;
}

bool FieldReader::next(FieldRecord& record)
{
    if (!_reader.nextField())
        return false;
    // The first line has no line before it; the reader's burst for it is
    // taken from its own.
    if (_field == 0)
        _burst = _reader.burst();
    record.index = _field;
    record.parity = _field % 2;
    ++_field;
    Picture& picture = _pictures[static_cast<std::size_t>(record.parity)];
    followPhase(picture, _constants.verticalOffset(_reader.phase()));
    record.offsetY = picture.offsetY;
    record.rows = picture.rows;

    // The lines the picture stores are decoded; the others are only found
    // and their burst measured. The reader's first line is its top row,
    // which lies at or above the renderer's first row.
    const int storedRows = _inputWidth > 0 ? std::clamp(picture.rows, 0, _constants.storedLines) : 0;
    const int skipped = picture.firstRow - _reader.topRow();
    record.rowSources.assign(static_cast<std::size_t>(std::clamp(-skipped, 0, storedRows)), RowSource{});
    int lines = 0;
    bool more = true;
    while (more) {
        const int row = lines - skipped;
        if (row >= 0 && row < storedRows)
            record.rowSources.push_back({RowSource::From::field, _reader.linePosition(), _burst});
        ++lines;
        more = _reader.nextLine();
        _burst = _reader.burst();
    }

    // The field's samples from its first stored line to the end of its last
    // one's reach; samples outside the reader's window read as 0 either way.
    const int ownLines = static_cast<int>(record.rowSources.size());
    const auto firstLine = std::find_if(record.rowSources.begin(), record.rowSources.end(),
                                        [](const RowSource& row) { return row.from == RowSource::From::field; });
    auto samples = std::make_shared<SampleBlock>();
    const std::span<const unsigned char> chromaWindow = _reader.chromaWindow();
    auto chroma = chromaWindow.empty() ? nullptr : std::make_shared<SampleBlock>();
    if (firstLine != record.rowSources.end()) {
        const std::span<const unsigned char> window = _reader.window();
        const auto size = static_cast<std::ptrdiff_t>(window.size());
        const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(firstLine->position, 0, size);
        const std::ptrdiff_t end =
            std::clamp<std::ptrdiff_t>(record.rowSources.back().position + _lineReach, first, size);
        samples->assign(window.begin() + first, window.begin() + end);
        if (chroma)
            chroma->assign(chromaWindow.begin() + first, chromaWindow.begin() + end);
        for (RowSource& row : record.rowSources)
            if (row.from == RowSource::From::field)
                row.position -= first;
    }
    record.samples = samples;
    record.chromaSamples = chroma;
    carryFrameBefore(picture, ownLines, record);
    for (int r = 0; r < ownLines; ++r) {
        const RowSource& row = record.rowSources[static_cast<std::size_t>(r)];
        picture.lines[static_cast<std::size_t>(r)] = row.from == RowSource::From::field
            ? Row{record.samples, record.chromaSamples, row.position, row.burst}
            : Row{};
    }
    if (!_constants.plain) {
        carryEarlierRows(picture, ownLines, storedRows, record);
        return true;
    }
    // A plain picture shows each field's own lines only (a field cut short
    // leaves the rest of its lines black) and weaves in the field before.
    record.earlierSamples.reset();
    record.previousRows = std::move(_previous.rowSources);
    record.previousSamples = std::move(_previous.samples);
    record.previousChromaSamples = std::move(_previous.chromaSamples);
    record.previousOffsetY = _previous.offsetY;
    _previous.rowSources = record.rowSources;
    _previous.samples = record.samples;
    _previous.chromaSamples = record.chromaSamples;
    _previous.offsetY = record.offsetY;
    record.previousFrameBefore = std::move(_previous.frameBefore);
    record.previousFrameBeforeSamples = std::move(_previous.frameBeforeSamples);
    _previous.frameBefore = record.frameBefore;
    _previous.frameBeforeSamples = record.frameBeforeSamples;
    return true;
}

// Rows a field stores into but does not reach keep the lines an earlier
// field of its parity left there. Those lines are copied into one block of
// their own, which the record carries and the picture keeps in place of the
// earlier fields' blocks, so that no more than two blocks a parity stay alive.
void FieldReader::carryEarlierRows(Picture& picture, int ownLines, int storedRows, FieldRecord& record) const
{
    record.earlierSamples.reset();
    record.earlierChromaSamples.reset();
    int last = ownLines;
    for (int r = ownLines; r < storedRows; ++r)
        if (picture.lines[static_cast<std::size_t>(r)].block)
            last = r + 1;
    if (last == ownLines)
        return;

    auto earlier = std::make_shared<SampleBlock>(static_cast<std::size_t>((last - ownLines) * _lineReach), 0);
    auto earlierChroma =
        record.chromaSamples ? std::make_shared<SampleBlock>(earlier->size(), SampleSource::chromaZero) : nullptr;
    record.rowSources.resize(static_cast<std::size_t>(last));
    for (int r = ownLines; r < last; ++r) {
        const Row& row = picture.lines[static_cast<std::size_t>(r)];
        if (!row.block)
            continue;
        // The line's reach as decoding it read it: zeros outside its block.
        const std::ptrdiff_t to = (r - ownLines) * _lineReach;
        const auto size = static_cast<std::ptrdiff_t>(row.block->size());
        const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(row.position, 0, size);
        const std::ptrdiff_t end = std::clamp<std::ptrdiff_t>(row.position + _lineReach, first, size);
        std::copy(row.block->begin() + first, row.block->begin() + end, earlier->begin() + (to + first - row.position));
        if (earlierChroma && row.chromaBlock)
            std::copy(row.chromaBlock->begin() + first, row.chromaBlock->begin() + end,
                      earlierChroma->begin() + (to + first - row.position));
        record.rowSources[static_cast<std::size_t>(r)] = {RowSource::From::earlier, to, row.burst};
    }
    record.earlierSamples = earlier;
    record.earlierChromaSamples = earlierChroma;
    for (int r = ownLines; r < last; ++r) {
        Row& row = picture.lines[static_cast<std::size_t>(r)];
        if (row.block)
            row = {record.earlierSamples, record.earlierChromaSamples,
                   record.rowSources[static_cast<std::size_t>(r)].position, row.burst};
    }
}

// The lines the picture of this parity holds before the field replaces them
// are those of one frame earlier. They are copied into a block of their own
// as decoding reads them, so that a worker needs nothing else.
void FieldReader::carryFrameBefore(const Picture& picture, int ownLines, FieldRecord& record) const
{
    record.frameBefore.clear();
    record.frameBeforeSamples.reset();
    if (!_frameBefore)
        return;
    bool any = false;
    for (int r = 0; r < ownLines; ++r)
        any = any || picture.lines[static_cast<std::size_t>(r)].block;
    if (!any)
        return;

    auto before = std::make_shared<SampleBlock>(static_cast<std::size_t>(ownLines * _lineReach), 0);
    record.frameBefore.assign(static_cast<std::size_t>(ownLines), -1);
    for (int r = 0; r < ownLines; ++r) {
        const Row& row = picture.lines[static_cast<std::size_t>(r)];
        if (!row.block)
            continue;
        const std::ptrdiff_t to = r * _lineReach;
        const auto size = static_cast<std::ptrdiff_t>(row.block->size());
        const std::ptrdiff_t first = std::clamp<std::ptrdiff_t>(row.position, 0, size);
        const std::ptrdiff_t end = std::clamp<std::ptrdiff_t>(row.position + _lineReach, first, size);
        std::copy(row.block->begin() + first, row.block->begin() + end, before->begin() + (to + first - row.position));
        record.frameBefore[static_cast<std::size_t>(r)] = to;
    }
    record.frameBeforeSamples = before;
}
