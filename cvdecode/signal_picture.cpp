#include "cvdecode/signal_picture.h"

#include "composite/composite_signal.h"

#include <algorithm>
#include <cmath>
#include <cstring>

SignalPicture::SignalPicture(int decodedPixels, int firstPixel, bool showClipping)
    : _decodedPixels(std::max(0, decodedPixels)), _firstPixel(std::max(0, firstPixel)), _showClipping(showClipping)
{}

// Field row n shows frame line n - offsetY, and frame line l lies at frame
// row 2l + 1: the field whose lines start half a line later (an offset
// near one half) takes the even rows.
int SignalPicture::frameRow(int row, float offsetY)
{
    return 2 * row + 1 - static_cast<int>(std::lround(2.0 * static_cast<double>(offsetY)));
}

void SignalPicture::storeLine(const unsigned char* rgb, int frameRow, const Bitmap& bitmap) const
{
    if (frameRow < 0 || frameRow >= bitmap.height)
        return;
    unsigned char* const out = bitmap.bits + bitmap.stride * (bitmap.height - 1 - frameRow);
    const int width = std::min(bitmap.width, composite::pictureWidth);
    for (int x = 0; x < width; ++x) {
        const int k = x + _firstPixel;
        for (int c = 0; c < 3; ++c) {
            unsigned char code = k < _decodedPixels ? rgb[3 * k + c] : 0;
            if (_showClipping && (code == 0 || code == 255))
                code = static_cast<unsigned char>(255 - code);
            out[3 * x + 2 - c] = code;
        }
    }
}

void SignalPicture::repeatLines(int parity, const Bitmap& bitmap)
{
    const auto row = [&](int y) { return bitmap.bits + bitmap.stride * (bitmap.height - 1 - y); };
    const auto bytes = static_cast<std::size_t>(3 * bitmap.width);
    for (int y = 1 - parity; y < bitmap.height; y += 2) {
        // A missing row takes the field's line just below it when the field
        // has the odd rows, the one just above when it has the even rows.
        const int from = y + (parity == 1 ? (y + 1 < bitmap.height ? 1 : -1) : (y > 0 ? -1 : 1));
        if (from >= 0 && from < bitmap.height)
            std::memcpy(row(y), row(from), bytes);
    }
}

void SignalPicture::clearRow(int frameRow, const Bitmap& bitmap)
{
    if (frameRow < 0 || frameRow >= bitmap.height)
        return;
    std::memset(bitmap.bits + bitmap.stride * (bitmap.height - 1 - frameRow), 0,
                static_cast<std::size_t>(3 * bitmap.width));
}
