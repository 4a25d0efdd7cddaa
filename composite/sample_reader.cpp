#include "composite/sample_reader.h"

#include "foundation/exception.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int syncThreshold = 30;        // codes below this count as sync
constexpr int fieldSyncSamples = 171;    // low samples into the first serrated pulse
constexpr int fieldSyncToBoundary = 11106;
constexpr int lineSyncOffset = 788;      // from the line start to the sync search
constexpr int lineSyncSamples = 19;
constexpr int lineSyncNeeded = 3;
constexpr int shortestAdvance = 902;     // a line advance is 902 + the sync's index
constexpr int burstOffset = 77;          // from the sync sample to the burst bins
constexpr int burstCycles = 7;
// One field plus the comb's following lines and the decoding blocks' overrun.
constexpr int fieldWindow = 240580;

int roundDownTo4(int value) { return value / 4 * 4; }

} // namespace

SampleReader::SampleReader(SampleSource& source, int leftColumn, int topRow, int combMode)
    : _source(source), _extraLeft(roundDownTo4(std::max(0, -leftColumn))),
      _history(roundDownTo4(lineLength * std::max(1, 1 - std::max(topRow, -maximumRowsAbove)))), _topRow(topRow)
{
    // The window holds one field after the field search's half width. A
    // history longer than that half width (a renderer reaching far above
    // the picture) takes its place, with a whole field still after it.
    const std::ptrdiff_t field = fieldWindow + std::ptrdiff_t{lineLength} * std::clamp(combMode, 0, 2);
    const std::ptrdiff_t start = _history + lineLength;
    _window.resize(static_cast<std::size_t>(start <= fieldSearchHalf + field ? fieldSearchHalf + field
                                                                             : start + field));
}

void SampleReader::start()
{
    const std::int64_t length = _source.length();
    _stream = length == SampleSource::unknownLength;
    if (!_stream && length < lineLength)
        throw Exception("Input file too small.");

    // The history before the first line repeats the file's first line, so that
    // lines above the picture decode from copies of it.
    _valid = _history + lineLength;
    unsigned char* const history = _window.data() + (capacity() - _valid);
    if (_stream) {
        if (_source.readSome(history, lineLength) < static_cast<std::size_t>(lineLength))
            throw Exception("Input file too small.");
    } else {
        _source.read(history, lineLength);
    }
    for (std::ptrdiff_t i = lineLength; i < _valid; ++i)
        history[i] = history[i % lineLength];
    // A stream's count only tells whether bytes remain.
    _remaining = _stream ? (_source.atEnd() ? 0 : 1) : length - lineLength;
    _firstLine = std::ptrdiff_t{lineLength} * _topRow - _extraLeft + _history;
    _fieldPhase = -682;
}

bool SampleReader::nextField()
{
    if (_remaining <= 0)
        return false;
    refill();
    _phase = static_cast<float>(_fieldPhase + 682) / static_cast<float>(lineLength);
    findFieldSync();
    _linePosition = _firstLine;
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
        count = static_cast<std::ptrdiff_t>(_source.readSome(_window.data() + kept, static_cast<std::size_t>(room)));
        _remaining = count == room && !_source.atEnd() ? 1 : 0;
    } else {
        count = static_cast<std::ptrdiff_t>(std::min<std::int64_t>(_remaining, room));
        _source.read(_window.data() + kept, static_cast<std::size_t>(count));
        _remaining -= room;
    }
    std::fill(_window.begin() + kept + count, _window.end(), 0);
    _valid = capacity();
}

void SampleReader::findFieldSync()
{
    // Look 14 lines either side of one field after the previous detection.
    const std::int64_t expected = _fieldPhase + fieldLength - fieldSearchHalf;
    const std::ptrdiff_t found =
        syncSearch(static_cast<std::ptrdiff_t>(expected - fieldSyncToBoundary), 2 * fieldSearchHalf,
                   fieldSyncSamples);
    _fieldPhase = expected + found;
}

bool SampleReader::nextLine()
{
    const std::ptrdiff_t first = _linePosition + _extraLeft + lineSyncOffset;
    const std::ptrdiff_t j = syncSearch(first, lineSyncSamples, lineSyncNeeded);
    _advance = shortestAdvance + static_cast<int>(j);
    _burst = measureBurst(first + j);
    _linePosition += _advance;
    _valid -= _advance;
    _fieldPhase -= _advance;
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

BurstBins SampleReader::measureBurst(std::ptrdiff_t syncSample) const
{
    // 28 samples inside the full-amplitude burst, averaged by phase.
    BurstBins bins{};
    for (int q = 0; q < 4; ++q) {
        int sum = 0;
        for (int m = 0; m < burstCycles; ++m)
            sum += at(syncSample + burstOffset + q + 4 * m);
        bins[q] = static_cast<unsigned char>(static_cast<float>(sum) / static_cast<float>(burstCycles));
    }
    return bins;
}

unsigned char SampleReader::at(std::ptrdiff_t index) const
{
    if (index < 0 || index >= capacity())
        return 0;
    return _window[static_cast<std::size_t>(index)];
}
