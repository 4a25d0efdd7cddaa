#include "crt/float_image.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>

namespace {

constexpr std::ptrdiff_t groupBytes = 16; // four floats
constexpr std::ptrdiff_t guardBytes = 16; // on either side of the rows

std::ptrdiff_t roundUpToGroup(std::ptrdiff_t bytes) { return (bytes + groupBytes - 1) / groupBytes * groupBytes; }

// Bytes from the start of the array to the first 16-byte boundary after its
// guard.
std::ptrdiff_t alignedOffset(const unsigned char* base)
{
    const auto address = reinterpret_cast<std::uintptr_t>(base) + static_cast<std::uintptr_t>(guardBytes);
    const auto misalignment = static_cast<std::ptrdiff_t>(address % groupBytes);
    return guardBytes + (misalignment == 0 ? 0 : groupBytes - misalignment);
}

} // namespace

std::ptrdiff_t FloatImage::rowFloatsFor(int width)
{
    return roundUpToGroup(12 * static_cast<std::ptrdiff_t>(width > 0 ? width : 0)) / sizeofFloat;
}

std::ptrdiff_t FloatImage::bufferBytes(int width, int rows)
{
    const std::ptrdiff_t stride = rowFloatsFor(width) * sizeofFloat;
    // Room for the worst-case alignment shift and both guards.
    return stride * (rows > 0 ? rows : 0) + 2 * guardBytes + groupBytes;
}

void FloatImage::resize(int width, int rows)
{
    _width = width > 0 ? width : 0;
    _rows = rows > 0 ? rows : 0;
    _rowFloats = rowFloatsFor(_width);
    const std::ptrdiff_t needed = bufferBytes(_width, _rows);
    if (needed > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    _buffer.ensure(static_cast<int>(needed));
    _dataOffset = alignedOffset(_buffer.data());
    _windowOffset = _dataOffset;
    _rowStep = _rowFloats;
}

// The window's rows follow room for a whole row before them, so that row r
// of a window placed at any float of the row still points into the array.
void FloatImage::resizeColumnWindow(int width, int rows, std::ptrdiff_t windowFloats)
{
    _width = width > 0 ? width : 0;
    _rows = rows > 0 ? rows : 0;
    _rowFloats = rowFloatsFor(_width);
    const std::ptrdiff_t stride = _rowFloats * sizeofFloat;
    _rowStep = roundUpToGroup(sizeofFloat * std::max<std::ptrdiff_t>(windowFloats, 0)) / sizeofFloat;
    const std::ptrdiff_t needed = stride + _rowStep * sizeofFloat * _rows + 2 * guardBytes + groupBytes;
    if (needed > std::numeric_limits<int>::max())
        throw std::bad_alloc();
    _buffer.ensure(static_cast<int>(needed));
    _windowOffset = alignedOffset(_buffer.data()) + stride;
    _dataOffset = _windowOffset;
}
