#pragma once
// Turns one picture into one field of composite samples: synchronisation,
// blanking, colour burst and picture, each sample computed from at most one
// pixel with no filtering. The driver makes one encoder per run and calls
// encodeField once per frame with the field counter 0, 1, 2, 3, 0, ... (four
// fields are the full colour sequence; field h covers the signal indexes
// h x 238875 ... h x 238875 + 238874). The picture is read from the top-left
// 768 x 486 pixels of the frame buffer.
//
// sampleLevel is the definition of every sample; encodeField produces exactly
// its codes, but walks the field in runs, copies the parts that do not
// depend on the picture (line layout, vertical interval) from tables built
// once from the same level functions, and codes the picture a line at a time
// through the PictureCoder.
#include "composite/composite_signal.h"
#include "composite/frame_buffer.h"
#include "composite/picture_coder.h"

#include <array>

class CompositeEncoder
{
public:
    CompositeEncoder();

    // Writes the 238875 samples of field h (0..3; other values count modulo 4)
    // of the picture to output.
    void encodeField(const FrameBuffer& frame, int h, unsigned char* output) const;

    // The level in IRE of signal index a (0..955499; the signal repeats with
    // that period) for the given picture.
    static float sampleLevel(const FrameBuffer& frame, int a);

private:
    using LineCodes = std::array<unsigned char, composite::samplesPerLine>;

    void encodePictureRun(const FrameBuffer& frame, int a, int count, unsigned char* output) const;

    // Codes of a blank line by position x, for a line that starts at
    // subcarrier phase 0 and one that starts at phase 2 (910 = 2 mod 4).
    std::array<LineCodes, 2> _blankLine;
    // Codes of two half lines of each kind by position x.
    LineCodes _equalizing;
    LineCodes _verticalSync;
    PictureCoder _picture;
};
