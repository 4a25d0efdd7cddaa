#include "crt/picture_composer.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>

namespace {

// Four pixels go to the bitmap as 12 bytes in two stores (8 and 4) rather
// than byte by byte; the byte order of the words makes this little-endian
// only.
constexpr bool storeFourPixelsAtOnce = std::endian::native == std::endian::little;

// The blue, green and red codes of one pixel in the low three bytes.
std::uint32_t encodedPixel(const std::uint8_t* encoding, const std::int32_t* index)
{
    return std::uint32_t{encoding[index[2]]} | std::uint32_t{encoding[index[1]]} << 8
        | std::uint32_t{encoding[index[0]]} << 16;
}

void storeFour(const std::uint8_t* encoding, const std::int32_t* index, unsigned char* out)
{
    const std::uint32_t p0 = encodedPixel(encoding, index);
    const std::uint32_t p1 = encodedPixel(encoding, index + 3);
    const std::uint32_t p2 = encodedPixel(encoding, index + 6);
    const std::uint32_t p3 = encodedPixel(encoding, index + 9);
    const std::uint64_t low = p0 | std::uint64_t{p1} << 24 | std::uint64_t{p2} << 48;
    const std::uint32_t high = p2 >> 16 | p3 << 8;
    std::memcpy(out, &low, 8);
    std::memcpy(out + 8, &high, 4);
}

} // namespace

// Written as selects without branches so that the compiler can vectorise
// it.
void PictureComposer::encodingIndexes_scalar(const float* light, int count, std::int32_t* index)
{
    constexpr float last = TransferTable::encodingSize - 1;
    for (int i = 0; i < count; ++i) {
        float steps = light[i] * TransferTable::encodingSteps;
        steps = steps >= 0.0f ? steps : 0.0f;
        steps = steps <= last ? steps : last;
        index[i] = static_cast<std::int32_t>(steps);
    }
}

void PictureComposer::decodeCodes_scalar(const float* decoding, const unsigned char* codes, int count, float* light)
{
    for (int i = 0; i < count; ++i)
        light[i] = decoding[codes[i]];
}

PictureComposer::Kernels PictureComposer::kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return {decodeCodes_avx2, encodingIndexes_avx2};
        if (level == VectorLevel::sse2)
            return {decodeCodes_scalar, encodingIndexes_sse2};
    }
    return {decodeCodes_scalar, encodingIndexes_scalar};
}

PictureComposer::PictureComposer(const TransferTable& table, int decodedPixels, int storedLines, int firstPixel)
    : _kernels(kernelsFor(vectorLevel())), _table(table), _decodedPixels(std::max(0, decodedPixels)),
      _storedLines(std::max(0, storedLines)), _firstPixel(std::clamp(firstPixel, 0, _decodedPixels))
{}

bool PictureComposer::storesLine(int line, const FloatImage& input) const
{
    return line >= 0 && line < _storedLines && line < input.rows() && input.width() > 0;
}

void PictureComposer::storeLine(const unsigned char* rgb, int line, FloatImage& input) const
{
    if (!storesLine(line, input))
        return;
    float* const row = input.row(line);
    const int copied = std::min(_decodedPixels - _firstPixel, input.width());
    _kernels.decodeCodes(_table.decoding().data(), rgb + 3 * _firstPixel, 3 * copied, row);
    // The renderer may reach a little beyond the decoded line.
    std::fill(row + 3 * copied, row + 3 * input.width(), 0.0f);
}

void PictureComposer::encodeFrame(const FloatImage& output, const Bitmap& bitmap) const
{
    encodeColumns(output, bitmap, 0, 3 * static_cast<std::ptrdiff_t>(output.width()));
}

// The floats of a row are red, green, blue of pixel after pixel; float i
// goes to byte 3 * (i / 3) + 2 - i % 3 of the bitmap row. Whole pixels are
// encoded four at a time; the floats of a pixel cut by either end of the
// range one by one.
void PictureComposer::encodeColumns(const FloatImage& output, const Bitmap& bitmap, std::ptrdiff_t first,
                                    std::ptrdiff_t end) const
{
    const int rows = std::min(output.rows(), bitmap.height);
    const int columns = std::min(output.width(), bitmap.width);
    first = std::max<std::ptrdiff_t>(first, 0);
    end = std::min<std::ptrdiff_t>(end, 3 * static_cast<std::ptrdiff_t>(columns));
    if (first >= end)
        return;
    const std::uint8_t* const encoding = _table.encoding().data();
    const auto count = static_cast<std::size_t>(end - first);
    if (_rowIndexes.size() < count)
        _rowIndexes.resize(count);
    std::int32_t* const index = _rowIndexes.data();
    const std::ptrdiff_t pixelsFrom = (first + 2) / 3;
    const std::ptrdiff_t pixelsEnd = std::max(end / 3, pixelsFrom);
    const std::ptrdiff_t leadEnd = std::min(end, 3 * pixelsFrom);
    const std::ptrdiff_t tailFrom = std::max(3 * pixelsEnd, leadEnd);
    const std::ptrdiff_t packedEnd = storeFourPixelsAtOnce ? pixelsFrom + ((pixelsEnd - pixelsFrom) & ~3) : pixelsFrom;
    for (int y = 0; y < rows; ++y) {
        _kernels.encodingIndexes(output.row(y) + first, static_cast<int>(count), index);
        unsigned char* const out = bitmap.bits + bitmap.stride * (bitmap.height - 1 - y);
        const auto encodeOne = [&](std::ptrdiff_t i) { out[i - 2 * (i % 3) + 2] = encoding[index[i - first]]; };
        for (std::ptrdiff_t i = first; i < leadEnd; ++i)
            encodeOne(i);
        for (std::ptrdiff_t x = pixelsFrom; x < packedEnd; x += 4)
            storeFour(encoding, index + (3 * x - first), out + 3 * x);
        for (std::ptrdiff_t x = packedEnd; x < pixelsEnd; ++x) {
            const std::int32_t* const at = index + (3 * x - first);
            out[3 * x] = encoding[at[2]];
            out[3 * x + 1] = encoding[at[1]];
            out[3 * x + 2] = encoding[at[0]];
        }
        for (std::ptrdiff_t i = tailFrom; i < end; ++i)
            encodeOne(i);
    }
}
