#include "composite/sample_reader.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr int syncThreshold = 30; // codes below this count as sync
constexpr int fieldSyncSamples = 171; // low samples into the first serrated pulse
constexpr int lineSyncOffset = 788; // from the line start to the sync search
constexpr int lineSyncSamples = 19;
constexpr int lineSyncNeeded = 3;
constexpr int shortestAdvance = 902; // a line advance is 902 + the sync's index
constexpr int burstOffset = 77; // from the sync sample to the burst bins
constexpr int burstCycles = 7;
// One field plus the comb's following lines and the decoding blocks' overrun.
constexpr int fieldWindow = 240580;

int roundDownTo4(int value) { return value / 4 * 4; }

// The next field's first row is the first line that starts less than three
// quarters of a line above its row's place, so that every field's phase
// lies within -1/4 .. 3/4 whatever the top row.
constexpr int rowLead = 692; // 0.75 x 910 samples and the grid's lead, rounded
constexpr int phaseBase = rowLead - SampleReader::gridLead;

} // namespace

SampleReader::SampleReader(SampleSource& source, int leftColumn, int topRow, int combMode)
    : _source(source), _extraLeft(roundDownTo4(std::max(0, -leftColumn))),
      _history(roundDownTo4(lineLength * std::max(1, 1 - std::max(topRow, -maximumRowsAbove)))), _topRow(topRow)
{
    // The window holds one field after the field search's half width. A
    // history longer than that half width (a renderer reaching far above
    // the picture) takes its place, with a whole field still after it.
    // A picture that starts lines below the field's start reads as many
    // lines into the next field.
    // So does a first field that starts some way into the source.
    const std::ptrdiff_t field = fieldWindow
        + std::ptrdiff_t{lineLength} * (std::clamp(combMode, 0, 2) + std::clamp(topRow, 0, 1000))
        + static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(source.fieldStart(0).value_or(0), 0, fieldLength));
    const std::ptrdiff_t start = _history + lineLength;
    _window.resize(
        static_cast<std::size_t>(start <= fieldSearchHalf + field ? fieldSearchHalf + field : start + field));
    if (_source.hasChroma())
        _chroma.resize(_window.size(), SampleSource::chromaZero);
}

void SampleReader::checkLength(std::int64_t length, const String& path)
{
    if (length >= lineLength)
        return;
    throw Exception(String("Input file too small. : ") + abbreviatedPath(path) + String(" holds ")
                    + String(std::string_view(std::to_string(length))) + String(" samples, less than one line (")
                    + decimal(lineLength) + String("); one field is ") + decimal(fieldLength) + String(" samples"));
}

void SampleReader::start()
{
    const std::int64_t length = _source.length();
    _stream = length == SampleSource::unknownLength;
    if (!_stream && length < lineLength)
        throw Exception("Input file too small.");

    // The history before the first line repeats the file's first line, so that
    // lines above the picture decode from copies of it, in step with it.
    _valid = _history + lineLength;
    unsigned char* const history = _window.data() + (capacity() - _valid);
    if (_stream) {
        if (_source.readSome(history + _history, lineLength) < static_cast<std::size_t>(lineLength))
            throw Exception("Input file too small.");
    } else {
        _source.read(history + _history, lineLength);
    }
    for (std::ptrdiff_t i = 0; i < _history; ++i)
        history[i] = history[_history + ((i - _history) % lineLength + lineLength) % lineLength];
    if (!_chroma.empty()) {
        unsigned char* const chroma = _chroma.data() + (capacity() - _valid);
        _source.readChroma(chroma + _history, lineLength);
        for (std::ptrdiff_t i = 0; i < _history; ++i)
            chroma[i] = chroma[_history + ((i - _history) % lineLength + lineLength) % lineLength];
    }
    // A stream's count only tells whether bytes remain.
    _remaining = _stream ? (_source.atEnd() ? 0 : 1) : length - lineLength;
    // The first field starts with the file; its lines are read on the grid
    // the line tracking settles on.
    _firstLine = std::ptrdiff_t{lineLength} * _topRow - _extraLeft - gridLead + _history;
    _fileStart = capacity() - lineLength; // the refills move it to the front
    _toFieldStart = _history - _firstLine;
    _fieldPhase = 0;
    _firstField = true;
    _field = 0;
}

bool SampleReader::nextField()
{
    if (_remaining <= 0)
        return false;
    refill();
    // A field starts within the file: the lines a picture reads ahead of
    // the last field's start (rows far above it) make no field of their own.
    if (!_firstField && _firstLine + _toFieldStart >= _fileEnd)
        return false;
    _phase = _firstField ? 0.0f : static_cast<float>(_fieldPhase + phaseBase) / static_cast<float>(lineLength);
    // The first field of a source that knows its fields starts where the
    // source says, the bytes before it read past.
    const std::int64_t lead = _firstField ? std::max<std::int64_t>(0, _source.fieldStart(0).value_or(0)) : 0;
    _linePosition = static_cast<std::ptrdiff_t>(_firstLine + lead);
    _valid -= static_cast<std::ptrdiff_t>(lead);
    if (_firstField)
        _burst = firstLineBurst();
    _firstField = false;
    findFieldSync();
    ++_field;
    return true;
}

void SampleReader::refill()
{
    // Keep the last K valid bytes, read the next ones after them, zero the rest.
    const std::ptrdiff_t kept = std::clamp<std::ptrdiff_t>(_valid, 0, capacity());
    std::memmove(_window.data(), _window.data() + (capacity() - kept), static_cast<std::size_t>(kept));
    const std::ptrdiff_t room = capacity() - kept;
    std::ptrdiff_t count = 0;
    if (_stream) {
        if (_remaining > 0)
            count =
                static_cast<std::ptrdiff_t>(_source.readSome(_window.data() + kept, static_cast<std::size_t>(room)));
    } else {
        count = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(std::max<std::int64_t>(_remaining, 0), room));
        _source.read(_window.data() + kept, static_cast<std::size_t>(count));
    }
    _fileEnd = _remaining > 0 ? kept + count : _fileEnd - room;
    _fileStart -= room;
    std::fill(_window.begin() + kept + count, _window.end(), 0);
    if (!_chroma.empty()) {
        // The chroma moves with the luma; beyond the file it is zero chroma.
        std::memmove(_chroma.data(), _chroma.data() + (capacity() - kept), static_cast<std::size_t>(kept));
        _source.readChroma(_chroma.data() + kept, static_cast<std::size_t>(count));
        std::fill(_chroma.begin() + kept + count, _chroma.end(), SampleSource::chromaZero);
    }
    // A stream has bytes left only after a full refill that did not end it,
    // as a file has when more remains than the room.
    if (_stream)
        _remaining = _remaining > 0 && count == room && !_source.atEnd() ? 1 : 0;
    else
        _remaining -= room;
    _valid = capacity();
}

// The sync of the next field is looked for 14 lines either side of where
// it lies one field after this field's start; a field whose sync is not
// found is taken to be one field long.
void SampleReader::findFieldSync()
{
    const std::int64_t start = _linePosition + _toFieldStart;
    if (const std::optional<std::int64_t> known = _source.fieldStart(_field + 1)) {
        endFieldBefore(_fileStart + *known);
        return;
    }
    const std::int64_t expected = start + fieldLength - syncToFieldStart;
    const std::ptrdiff_t first = static_cast<std::ptrdiff_t>(expected - fieldSearchHalf);
    // The zeros after the file's end are no sync.
    const auto searched =
        static_cast<std::ptrdiff_t>(std::clamp<std::int64_t>(_fileEnd - first, 0, 2 * std::int64_t{fieldSearchHalf}));
    const std::ptrdiff_t found = syncSearch(first, searched, fieldSyncSamples);
    endFieldBefore(found < searched ? first + found + syncToFieldStart : start + fieldLength);
}

// This field ends before the line that is the first row of the next field,
// which starts at window index `next`.
void SampleReader::endFieldBefore(std::int64_t next)
{
    _toFieldStart = next - _linePosition;
    _fieldPhase = next + std::int64_t{lineLength} * _topRow - rowLead - _extraLeft - _linePosition;
}

bool SampleReader::nextLine()
{
    const std::ptrdiff_t first = _linePosition + _extraLeft + lineSyncOffset;
    const std::ptrdiff_t j = syncSearch(first, lineSyncSamples, lineSyncNeeded);
    _advance = shortestAdvance + static_cast<int>(j);
    _burst = measureBurst(first + j);
    // A line of the history is a copy of the file's first line, in the same
    // subcarrier phase, where a real line before it would have the opposite
    // one: the line after it needs the burst a real line would have had.
    if (_linePosition + _extraLeft + gridLead < _fileStart)
        _burst = {_burst[2], _burst[3], _burst[0], _burst[1]};
    _linePosition += _advance;
    _valid -= _advance;
    _fieldPhase -= _advance;
    _toFieldStart -= _advance;
    return _fieldPhase >= 0;
}

std::ptrdiff_t SampleReader::syncSearch(std::ptrdiff_t first, std::ptrdiff_t count, int needed) const
{
    // Low samples count up, others count down (not below 0); the search stops
    // at the sample that brings the count to `needed`.
    int low = 0;
    for (std::ptrdiff_t i = 0; i < count; ++i) {
        if (at(first + i) < syncThreshold) {
            if (++low == needed)
                return i;
        } else if (low > 0) {
            --low;
        }
    }
    return count;
}

// No line comes before the first one to measure its burst after, so its
// own burst, at the end of the line, stands in: the subcarrier turns half a
// cycle from one line to the next, so the burst before it has the
// opposite sign.
BurstBins SampleReader::firstLineBurst() const
{
    const std::ptrdiff_t first = _linePosition + _extraLeft + lineSyncOffset;
    const BurstBins own = measureBurst(first + syncSearch(first, lineSyncSamples, lineSyncNeeded));
    return {own[2], own[3], own[0], own[1]};
}

BurstBins SampleReader::measureBurst(std::ptrdiff_t syncSample) const
{
    // 28 samples inside the full-amplitude burst, averaged by phase.
    BurstBins bins{};
    for (int q = 0; q < 4; ++q) {
        int sum = 0;
        for (int m = 0; m < burstCycles; ++m)
            sum += burstAt(syncSample + burstOffset + q + 4 * m);
        bins[q] = static_cast<unsigned char>(static_cast<float>(sum) / static_cast<float>(burstCycles));
    }
    return bins;
}

// A pair's burst is in its chroma.
unsigned char SampleReader::burstAt(std::ptrdiff_t index) const
{
    if (_chroma.empty())
        return at(index);
    if (index < 0 || index >= capacity())
        return SampleSource::chromaZero;
    return _chroma[static_cast<std::size_t>(index)];
}

unsigned char SampleReader::at(std::ptrdiff_t index) const
{
    if (index < 0 || index >= capacity())
        return 0;
    return _window[static_cast<std::size_t>(index)];
}
