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
#include "composite/composite_signal.h"
#include "composite/sample_source.h"
#include "foundation/string.h"

#include <algorithm>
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
    // Once the line tracking has settled, a line's decoding grid starts
    // gridLead + S samples before the line's first sample (S the extra
    // samples kept left), and decoded pixel k is grid sample 32 + k: sample
    // k + decodedPixelLead - S of the line.
    static constexpr int gridLead = 9;
    static constexpr int decodedPixelLead = 32 - gridLead;
    // Where cvencode's field starts: 15425 samples after the sample that
    // completes the vertical sync search (the 171st low sample of the first
    // serrated pulse). A field's line l (its first picture line is 0) starts
    // 910 x l samples after it, half a line later in every other field.
    static constexpr int syncToFieldStart = 15425;

    // The extra samples kept left of each line start (a multiple of 4, so
    // that the burst keeps its phases) for a picture whose leftmost column
    // is signal sample `firstSample`, and the decoded pixel of that sample.
    static constexpr int extraLeftFor(int firstSample)
    {
        return (std::max(0, decodedPixelLead - firstSample) + 3) / 4 * 4;
    }
    static constexpr int decodedPixelOf(int sample, int extraLeft) { return sample - decodedPixelLead + extraLeft; }

    SampleReader(SampleSource& source, int leftColumn, int topRow, int combMode);

    // Takes the file length and the first line; "Input file too small." below
    // one line.
    void start();
    // The same refusal for the input at `path`, before anything is made from
    // it, with the path, its length and the length of one field.
    static void checkLength(std::int64_t length, const String& path);

    // Refills the window and finds the next field's vertical sync; false when
    // the file is used up and no further field follows.
    bool nextField();
    // The field's vertical phase in lines, to be added to the picture's
    // offset: the field's rows (row r0 its first line) lie this far above
    // the lines of the same numbers counted from the field's start, which
    // the first field takes from the file's start and every later field
    // from its vertical sync (or both from the source, which may know its
    // fields). Between -1/4 and 3/4; about 0 in one field of
    // a frame and 1/2 in the other.
    float phase() const { return _phase; }

    std::span<const unsigned char> window() const { return _window; }
    // The chroma at the window's positions for a luma/chroma pair; empty for
    // a composite signal.
    std::span<const unsigned char> chromaWindow() const { return _chroma; }
    std::ptrdiff_t linePosition() const { return _linePosition; }
    // Finds the sync of the next line and measures its burst; false when the
    // line just decoded was the field's last.
    bool nextLine();
    // The burst for the line after the one just found; after the first
    // field's start, the one for its first line.
    const BurstBins& burst() const { return _burst; }
    int lastAdvance() const { return _advance; }

    int extraLeft() const { return _extraLeft; }
    // The row of each field's first line.
    int topRow() const { return _topRow; }
    int history() const { return _history; }
    std::ptrdiff_t capacity() const { return static_cast<std::ptrdiff_t>(_window.size()); }

private:
    unsigned char at(std::ptrdiff_t index) const;
    unsigned char burstAt(std::ptrdiff_t index) const;
    std::ptrdiff_t syncSearch(std::ptrdiff_t first, std::ptrdiff_t count, int needed) const;
    void refill();
    void findFieldSync();
    void endFieldBefore(std::int64_t next);
    BurstBins measureBurst(std::ptrdiff_t syncSample) const;
    BurstBins firstLineBurst() const;

    SampleSource& _source;
    int _extraLeft; // S: samples kept left of each line start, a multiple of 4
    int _history; // H: samples of history before the first line
    int _topRow; // r0
    std::vector<unsigned char> _window;
    std::vector<unsigned char> _chroma; // a pair's chroma, beside the window
    std::ptrdiff_t _valid = 0; // K: valid bytes at the end of the window
    std::int64_t _remaining = 0; // file bytes not yet read (negative once exhausted)
    bool _stream = false; // a source of unknown length: _remaining is 1 while bytes remain
    std::ptrdiff_t _firstLine = 0; // p0: where every field's first line starts
    std::ptrdiff_t _linePosition = 0; // p
    std::int64_t _fieldPhase = 0; // V: samples from the line position to the field's end
    std::int64_t _toFieldStart = 0; // from the line position to the start of the next field to read
    bool _firstField = true;
    std::int64_t _fileEnd = 0; // window index of the file's end, once it is in the window
    std::int64_t _fileStart = 0; // window index of the file's first byte
    std::int64_t _field = 0; // the field being read, 0 the first
    float _phase = 0;
    int _advance = 0;
    BurstBins _burst = initialBurst;
};
