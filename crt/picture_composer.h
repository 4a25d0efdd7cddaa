#pragma once
// Moves pictures between the decoder, the renderer and the AVI bitmap. For
// every line of a field the run hands it the decoded line (8-bit sRGB codes,
// red, green, blue) and the renderer's input image; the composer linearises
// the codes through the transfer table into the line's row. During the
// render, strip by strip as the renderer finishes them, it encodes the
// renderer's output image back to 8-bit sRGB into the writer's bottom-up
// bitmap (blue, green, red). Every copy is bounded by
// both sides: columns the decoder did not produce read as 0, lines beyond
// the stored count or the image's rows are dropped, so no setting makes it
// read or write outside a buffer. The linearising and the encoding run with
// the kernels of the vector level at the composer's making.
#include "crt/float_image.h"
#include "crt/transfer_table.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// A 24-bit bitmap: `height` rows of `width` pixels (blue, green, red bytes),
// the bottom row first, `stride` bytes apart.
struct Bitmap
{
    unsigned char* bits = nullptr;
    std::ptrdiff_t stride = 0;
    int width = 0;
    int height = 0;
};

class PictureComposer
{
public:
    // decodedPixels: pixels of one decoded line; storedLines: how many lines
    // of a field go into the renderer's input image; firstPixel: the decoded
    // pixel that goes to the first column of the input image.
    PictureComposer(const TransferTable& table, int decodedPixels, int storedLines, int firstPixel = 0);

    // Whether line `line` of the field goes into the input image: both the
    // stored count and the image have room for it. The others need not be
    // decoded at all.
    bool storesLine(int line, const FloatImage& input) const;
    // Writes decoded line `line` of the field into row `line` of the input
    // image, if it stores that line.
    void storeLine(const unsigned char* rgb, int line, FloatImage& input) const;

    // Encodes the output image into the bitmap, output row y (0 at the top)
    // into bitmap row height - 1 - y.
    void encodeFrame(const FloatImage& output, const Bitmap& bitmap) const;

    // The same for floats first up to end of every row only (a strip of
    // the renderer's columns; a range may cut a pixel), clipped to the
    // image and the bitmap.
    void encodeColumns(const FloatImage& output, const Bitmap& bitmap, std::ptrdiff_t first,
                       std::ptrdiff_t end) const;

    int decodedPixels() const { return _decodedPixels; }
    int storedLines() const { return _storedLines; }

private:
    void (*_decodeCodes)(const float* decoding, const unsigned char* codes, int count, float* light);
    void (*_encodingIndexes)(const float* light, int count, std::int32_t* index);
    const TransferTable& _table;
    int _decodedPixels;
    int _storedLines;
    int _firstPixel;
    // Transfer table indexes of one output row.
    mutable std::vector<std::int32_t> _rowIndexes;
};
