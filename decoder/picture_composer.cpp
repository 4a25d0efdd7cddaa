#include "decoder/picture_composer.h"

#include <algorithm>

PictureComposer::PictureComposer(const TransferTable& table, int decodedPixels, int storedLines)
    : table_(table), decodedPixels_(std::max(0, decodedPixels)), storedLines_(std::max(0, storedLines))
{
}

void PictureComposer::storeLine(const unsigned char* rgb, int line, FloatImage& input) const
{
    if (line < 0 || line >= storedLines_ || line >= input.rows() || input.width() <= 0)
        return;
    float* const row = input.row(line);
    const int copied = std::min(decodedPixels_, input.width());
    for (int i = 0; i < 3 * copied; ++i)
        row[i] = table_.decode(rgb[i]);
    // The renderer may reach a little beyond the decoded line.
    std::fill(row + 3 * copied, row + 3 * input.width(), 0.0f);
}

void PictureComposer::encodeFrame(const FloatImage& output, const Bitmap& bitmap) const
{
    const int rows = std::min(output.rows(), bitmap.height);
    const int columns = std::min(output.width(), bitmap.width);
    for (int y = 0; y < rows; ++y) {
        const float* const in = output.row(y);
        unsigned char* const out = bitmap.bits + bitmap.stride * (bitmap.height - 1 - y);
        for (int x = 0; x < columns; ++x) {
            out[3 * x] = table_.encode(in[3 * x + 2]);
            out[3 * x + 1] = table_.encode(in[3 * x + 1]);
            out[3 * x + 2] = table_.encode(in[3 * x]);
        }
    }
}
