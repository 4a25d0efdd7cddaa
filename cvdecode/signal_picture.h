#pragma once
// The picture without a tube (the setting tube 0): the decoded signal on
// its own grid, one pixel per sample of the 768-sample active line and one
// row per line of the 486-line frame. The field stage hands it each decoded
// line (8-bit codes, red, green, blue) of the field and of the field before
// it with the line's frame row; it copies the active samples into the
// writer's bottom-up bitmap (blue, green, red). A frame without the field
// before (the first) repeats each of its lines in the missing row next to it.
#include "crt/picture_composer.h"

class SignalPicture
{
public:
    // decodedPixels: pixels of one decoded line; firstPixel: the decoded
    // pixel of the active line's first sample; showClipping: fully black
    // and fully white codes shown inverted, as the tube shows them.
    SignalPicture(int decodedPixels, int firstPixel, bool showClipping);

    // The frame row (0 at the top) of row `row` of a field read with the
    // vertical offset `offsetY`: the field whose lines fall half a line
    // lower takes the even rows, the other the odd ones.
    static int frameRow(int row, float offsetY);
    // The field's rows take the frame's even rows or its odd ones.
    static int parity(float offsetY) { return frameRow(0, offsetY) & 1; }

    // Writes a decoded line into frame row `frameRow` of the bitmap;
    // rows outside the bitmap are dropped.
    void storeLine(const unsigned char* rgb, int frameRow, const Bitmap& bitmap) const;
    // Fills every row of the other parity than `parity` with its neighbour
    // of this parity, for a frame that has one field only.
    static void repeatLines(int parity, const Bitmap& bitmap);
    // Clears one frame row.
    static void clearRow(int frameRow, const Bitmap& bitmap);

private:
    int _decodedPixels;
    int _firstPixel;
    bool _showClipping;
};
