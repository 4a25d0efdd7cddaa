#pragma once
// Bleeding: light that the resampling pushed above full intensity (1) or
// below black (0) is spread into the neighbourhood, as a tube's beam and
// phosphor would spread an overload. Applied by the renderer along every
// row after the horizontal pass and down every column after the vertical
// pass.
//
// Mode 1 carries each excess or deficit forward along the sequence; mode 2
// spreads it half backwards and half forwards; any other mode leaves the
// values as they are. After mode 1 or 2 every value lies within 0..1;
// amounts carried past either end are lost. Nothing is allocated.

#include "foundation/processor_features.h"

#include <cstddef>

namespace bleeding_walks {
struct SettledBlock;
}

// Rows bled together by bleedRows.
constexpr int bleedingRowsAtOnce = 8;

// Made by the renderer, which bleeds its bands through it; the walks run
// with the kernels of the vector level at its making, as many sequences at
// once as the level's vectors hold. The values are the same at every level.
class Bleeding
{
public:
    Bleeding();

    // Bleeds count sequences of n elements each. Sequence s starts at
    // first[s] (the sequences start at consecutive floats) and its elements
    // lie step floats apart; the sequences must not share elements.
    void bleed(float* first, std::ptrdiff_t step, int count, int n, int mode) const;

    // Bleeds the red, green and blue of each of `rows` rows of `width`
    // pixels, the rows rowFloats floats apart, as bleed on each row would.
    // Mode 2 takes up to bleedingRowsAtOnce rows at a time through scratch,
    // which holds 3 x bleedingRowsAtOnce x width floats: their pixels are
    // interleaved there so that the sequences of all of them lie side by
    // side like the columns of an image, and are walked together.
    void bleedRows(float* first, std::ptrdiff_t rowFloats, int rows, int width, int mode, float* scratch) const;

    // The kernels of one vector level: mode 1 on one row of a block of
    // sequences, and mode 2 on the elements between the first and the last
    // of a block.
    struct Kernels
    {
        void (*carryThroughRow)(float* row, float* carried, int width);
        void (*spreadInnerRows)(float* blockFirst, std::ptrdiff_t step, int n, int width,
                                bleeding_walks::SettledBlock& settled);
        // The same for the pixels of rows bled together.
        void (*spreadInnerPixelRows)(float* blockFirst, std::ptrdiff_t step, int n, int width,
                                     bleeding_walks::SettledBlock& settled);
        // The red, green and blue of one row, which tile the memory, from
        // element 1 to the last.
        void (*spreadTiledThree)(float* first, int n, bleeding_walks::SettledBlock& settled);
    };
    static Kernels kernelsFor(VectorLevel level);

private:
    Kernels _kernels;
};
