#pragma once
// One field as the reader hands it to a field worker: plain data only, so
// that any thread can render it. It holds the samples its lines read, where
// each line starts in them and the burst each line decodes with, and what
// the renderer's input image holds in rows the field itself does not reach
// (lines of an earlier field of the same parity, which a shorter field
// leaves in place, carried here as their own samples). Sample blocks are
// shared, never changed, between the record and the reader's memory of the
// picture.
#include "composite/burst.h"

#include <cstddef>
#include <memory>
#include <vector>

using SampleBlock = std::vector<unsigned char>;

// What row `r` of the renderer's input image holds: a line decoded from
// one of the record's sample blocks, or zeros.
struct RowSource
{
    enum class From : unsigned char {
        zeros,
        field, // this field's line r, in the record's samples
        earlier, // line r of an earlier field, in the record's earlier samples
    };

    From from = From::zeros;
    std::ptrdiff_t position = 0; // where the line starts in its block
    BurstBins burst = initialBurst;
};

struct FieldRecord
{
    int index = 0; // the field's number from 0, also its frame's
    int parity = 0; // index % 2: which of a pair of renderers renders it
    float offsetY = 0; // the renderer's vertical offset for the field's phase
    int rows = 0; // rows of the renderer's input image
    // Rows 0 .. rowSources.size() - 1 as described; the rows after them hold zeros.
    std::vector<RowSource> rowSources;
    std::shared_ptr<const SampleBlock> samples;
    std::shared_ptr<const SampleBlock> earlierSamples;
    // A luma/chroma pair's chroma at the same positions as the two blocks
    // above (which then hold the luma); none for a composite signal.
    std::shared_ptr<const SampleBlock> chromaSamples;
    std::shared_ptr<const SampleBlock> earlierChromaSamples;
    // A plain picture weaves each field with the one before it: that
    // field's rows (from its samples only) and vertical offset. No rows for
    // the first field.
    std::vector<RowSource> previousRows;
    std::shared_ptr<const SampleBlock> previousSamples;
    std::shared_ptr<const SampleBlock> previousChromaSamples;
    float previousOffsetY = 0;
    // For the motion-adaptive comb: where row r's line of one frame earlier
    // (the field before of this parity) starts in frameBeforeSamples, for the
    // rows the field reaches; none in the first frame, and -1 for a row that
    // held no line then.
    std::vector<std::ptrdiff_t> frameBefore;
    std::shared_ptr<const SampleBlock> frameBeforeSamples;
    // The same for the field before, woven into a plain picture.
    std::vector<std::ptrdiff_t> previousFrameBefore;
    std::shared_ptr<const SampleBlock> previousFrameBeforeSamples;
};
