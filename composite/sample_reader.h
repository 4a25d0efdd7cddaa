#pragma once
// The composite sample reader: slides a window over a sample file that has
// no header and no markers, finds each field by its vertical sync and each
// line by its horizontal sync, and measures every line's colour burst. The
// driver creates it with the renderer's reach (leftmost column c0, top row
// r0) and the comb mode, calls start once, then per field nextField and, for
// each line, decodes the line at linePosition() of window() and calls
// nextLine, which also yields the burst for the line after it. The window
// grows with the history the renderer's reach asks for.

#include "composite/burst.h"
#include "composite/sample_source.h"
#include "foundation/composite_signal.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

class SampleReader
{
public:
    static constexpr int lineLength = composite::samplesPerLine;
    static constexpr int fieldLength = composite::samplesPerField;
    static constexpr int fieldSearchHalf = 12740; // 14 lines either side of the expected sync
    // The deepest reach above the picture whose history the window keeps;
    // a renderer reaching further reads only this much history.
    static constexpr int maximumRowsAbove = 20000;

    SampleReader(SampleSource& source, int leftColumn, int topRow, int combMode);

    // Takes the file length and the first line; "Input file too small." below
    // one line.
    void start();

    // Refills the window and finds the next field's vertical sync; false when
    // the file is used up and no further field follows.
    bool nextField();
    // The field's vertical phase in lines, to be added to the picture's offset.
    float phase() const { return _phase; }

    std::span<const unsigned char> window() const { return _window; }
    std::ptrdiff_t linePosition() const { return _linePosition; }
    // Finds the sync of the next line and measures its burst; false when the
    // line just decoded was the field's last.
    bool nextLine();
    const BurstBins& burst() const { return _burst; }
    int lastAdvance() const { return _advance; }

    int extraLeft() const { return _extraLeft; }
    int history() const { return _history; }
    std::ptrdiff_t capacity() const { return static_cast<std::ptrdiff_t>(_window.size()); }

private:
    unsigned char at(std::ptrdiff_t index) const;
    std::ptrdiff_t syncSearch(std::ptrdiff_t first, std::ptrdiff_t count, int needed) const;
    void refill();
    void findFieldSync();
    BurstBins measureBurst(std::ptrdiff_t syncSample) const;

    SampleSource& _source;
    int _extraLeft;           // S: samples kept left of each line start, a multiple of 4
    int _history;             // H: samples of history before the first line
    int _topRow;              // r0
    std::vector<unsigned char> _window;
    std::ptrdiff_t _valid = 0;          // K: valid bytes at the end of the window
    std::int64_t _remaining = 0;        // file bytes not yet read (negative once exhausted)
    bool _stream = false; // a source of unknown length: _remaining is 1 while bytes remain
    std::ptrdiff_t _firstLine = 0;      // p0: where every field's first line starts
    std::ptrdiff_t _linePosition = 0;   // p
    std::int64_t _fieldPhase = -682;    // V: samples from the line position to the field boundary
    float _phase = 0;
    int _advance = 0;
    BurstBins _burst = initialBurst;
};
