#pragma once
// An image of RGB floats (three per pixel, 12 bytes) in a reference-counted,
// zero-filled byte array. Rows start on 16-byte boundaries and the row
// stride is padded to 16 bytes, so the renderer's passes can load and store
// every row in groups of four floats, the last group reaching into the
// padding. A guard of 16 bytes before the first and after the last row lets
// a pass read a group that straddles either end of the image (its weights
// there are zero).
//
// The array only grows: resizing within its size keeps the array and its
// contents; a larger size gets a new, zero-filled one.
//
// A column window holds only a few floats of every row at a time (a strip
// of the renderer's output columns, passed on as soon as it is made): the
// image keeps its width and its rows' length, and a row's floats from the
// window's first on are those in memory, up to the window's width.

#include "foundation/array.h"

#include <cstddef>

class FloatImage
{
public:
    void resize(int width, int rows);
    // Floats of a row of an image `width` pixels wide, its padding included.
    static std::ptrdiff_t rowFloatsFor(int width);
    // Bytes of the array that resize(width, rows) needs: resizing keeps the
    // array and its contents exactly when it holds at least this many.
    static std::ptrdiff_t bufferBytes(int width, int rows);
    std::ptrdiff_t bufferBytes() const { return _buffer.count(); }

    int width() const { return _width; }
    int rows() const { return _rows; }
    // An image of the size whose rows hold `windowFloats` floats (a
    // multiple of 4) at a time, from the float placeColumnWindow names on
    // (first 0); rows come zero-filled.
    void resizeColumnWindow(int width, int rows, std::ptrdiff_t windowFloats);
    // Moves the window to floats first .. first + windowFloats - 1 of every
    // row; first is a multiple of 4 within the row. What the window held
    // before is then found there.
    void placeColumnWindow(std::ptrdiff_t first) { _dataOffset = _windowOffset - first * sizeofFloat; }

    // Bytes from one row to the next.
    std::ptrdiff_t stride() const { return _rowStep * sizeofFloat; }
    // Floats from one row to the next.
    std::ptrdiff_t rowStep() const { return _rowStep; }
    // Floats of a row, its padding included.
    std::ptrdiff_t rowFloats() const { return _rowFloats; }

    const Array<unsigned char>& buffer() const { return _buffer; }
    float* data() { return reinterpret_cast<float*>(_buffer.data() + _dataOffset); }
    const float* data() const { return reinterpret_cast<const float*>(_buffer.data() + _dataOffset); }
    float* row(int r) { return data() + r * _rowStep; }
    const float* row(int r) const { return data() + r * _rowStep; }

private:
    Array<unsigned char> _buffer;
    static constexpr std::ptrdiff_t sizeofFloat = sizeof(float);

    std::ptrdiff_t _dataOffset = 0; // bytes
    std::ptrdiff_t _windowOffset = 0; // bytes, of a window at float 0
    std::ptrdiff_t _rowFloats = 0;
    std::ptrdiff_t _rowStep = 0;
    int _width = 0;
    int _rows = 0;
};
