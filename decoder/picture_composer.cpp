#include "decoder/picture_composer.h"

#include "foundation/processor_features.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdint>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {

// The transfer table's indexes of a row of linear values: each value in
// steps of 1 / 6589.2, held within the table (below 0 or NaN gives 0) and
// truncated. Written as selects without branches so that it compiles to
// vector code; with SSE2, four at a time through max and min, which give
// their second operand for a NaN and so hold it at 0 as the selects do.
std::int32_t encodingIndex(float light)
{
    constexpr float last = TransferTable::encodingSize - 1;
    float steps = light * TransferTable::encodingSteps;
    steps = steps >= 0.0f ? steps : 0.0f;
    steps = steps <= last ? steps : last;
    return static_cast<std::int32_t>(steps);
}

void encodingIndexes(const float* light, int count, std::int32_t* index)
{
    constexpr float last = TransferTable::encodingSize - 1;
    int i = 0;
#if defined(__SSE2__)
    const __m128 steps = _mm_set1_ps(TransferTable::encodingSteps);
    const __m128 zero = _mm_setzero_ps();
    const __m128 top = _mm_set1_ps(last);
    for (; i + 4 <= count; i += 4) {
        const __m128 held = _mm_min_ps(_mm_max_ps(_mm_mul_ps(_mm_loadu_ps(light + i), steps), zero), top);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(index + i), _mm_cvttps_epi32(held));
    }
#endif
    for (; i < count; ++i)
        index[i] = encodingIndex(light[i]);
}

// Linear values of count codes through the decoding table.
void decodeCodesOneByOne(const float* decoding, const unsigned char* codes, int count, float* light)
{
    for (int i = 0; i < count; ++i)
        light[i] = decoding[codes[i]];
}

#if defined(__x86_64__)

// The same, eight codes gathered at a time.
__attribute__((target("avx2"))) void decodeCodesByEights(const float* decoding, const unsigned char* codes,
                                                         int count, float* light)
{
    int i = 0;
    for (; i + 8 <= count; i += 8) {
        const __m256i index = _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(codes + i)));
        _mm256_storeu_ps(light + i, _mm256_i32gather_ps(decoding, index, 4));
    }
    decodeCodesOneByOne(decoding, codes + i, count - i, light + i);
}

void decodeCodes(const float* decoding, const unsigned char* codes, int count, float* light)
{
    if (processorHasAvx2())
        decodeCodesByEights(decoding, codes, count, light);
    else
        decodeCodesOneByOne(decoding, codes, count, light);
}

#else

void decodeCodes(const float* decoding, const unsigned char* codes, int count, float* light)
{
    decodeCodesOneByOne(decoding, codes, count, light);
}

#endif

// Four pixels go to the bitmap as 12 bytes in two stores (8 and 4) rather
// than byte by byte; the byte order of the words makes this little-endian
// only.
constexpr bool storeFourPixelsAtOnce = std::endian::native == std::endian::little;

// The blue, green and red codes of one pixel in the low three bytes.
std::uint32_t encodedPixel(const std::uint8_t* encoding, const std::int32_t* index)
{
    return std::uint32_t{encoding[index[2]]} | std::uint32_t{encoding[index[1]]} << 8 |
           std::uint32_t{encoding[index[0]]} << 16;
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

// Floats first .. end - 1 of a row (float i to byte 3 * (i / 3) + 2 - i % 3)
// one by one, for the floats of a pixel that an end of the range cuts.
void encodeFloats(const std::uint8_t* encoding, const float* light, std::ptrdiff_t first, std::ptrdiff_t end,
                  unsigned char* out)
{
    for (std::ptrdiff_t i = first; i < end; ++i)
        out[i - 2 * (i % 3) + 2] = encoding[encodingIndex(light[i])];
}

// Whole pixels from .. end - 1 of a row: their indexes first, then four
// pixels at a time and the rest one by one.
void encodePixels(const std::uint8_t* encoding, const float* light, std::ptrdiff_t from, std::ptrdiff_t end,
                  unsigned char* out, std::int32_t* index)
{
    if (from >= end)
        return;
    encodingIndexes(light + 3 * from, static_cast<int>(3 * (end - from)), index);
    const std::int32_t* at = index;
    std::ptrdiff_t x = from;
    if constexpr (storeFourPixelsAtOnce)
        for (; x + 4 <= end; x += 4, at += 12)
            storeFour(encoding, at, out + 3 * x);
    for (; x < end; ++x, at += 3) {
        out[3 * x] = encoding[at[2]];
        out[3 * x + 1] = encoding[at[1]];
        out[3 * x + 2] = encoding[at[0]];
    }
}

#if defined(__x86_64__)

// The codes of eight floats, gathered from the widened table. The indexes
// are those of encodingIndexes (max and min hold a NaN at 0).
__attribute__((target("avx2"))) inline __m256i gatheredCodes(const std::int32_t* wideEncoding, const float* light)
{
    const __m256 steps = _mm256_set1_ps(TransferTable::encodingSteps);
    const __m256 top = _mm256_set1_ps(static_cast<float>(TransferTable::encodingSize - 1));
    const __m256 held = _mm256_min_ps(_mm256_max_ps(_mm256_mul_ps(_mm256_loadu_ps(light), steps), _mm256_setzero_ps()), top);
    return _mm256_i32gather_epi32(wideEncoding, _mm256_cvttps_epi32(held), 4);
}

// The codes of eight pixels (24 floats from light) in bitmap order: pixels
// 0 to 3 in the low 12 bytes of the low half, pixels 4 to 7 in the low 12
// bytes of the high half.
__attribute__((target("avx2"))) inline __m256i encodedEight(const std::int32_t* wideEncoding, const float* light)
{
    const __m256i a = gatheredCodes(wideEncoding, light);
    const __m256i b = gatheredCodes(wideEncoding, light + 8);
    const __m256i c = gatheredCodes(wideEncoding, light + 16);
    // Bytes, each half: four codes of a, of b, of c, of c again. In float
    // order the groups of four are a0 a4 b0 | b4 c0 c4 (a0: floats 0-3 in the
    // low half of a, a4: floats 4-7 in its high half).
    const __m256i bytes = _mm256_packus_epi16(_mm256_packus_epi32(a, b), _mm256_packus_epi32(c, c));
    const __m256i pixels = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 1, 0, 5, 2, 6, 0));
    // Red, green, blue to blue, green, red.
    const __m256i reversed = _mm256_setr_epi8(2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1,
                                              2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, -1, -1, -1, -1);
    return _mm256_shuffle_epi8(pixels, reversed);
}

// Stores the 24 bytes of encodedEight exactly.
__attribute__((target("avx2"))) inline void storeEight(__m256i pixels, unsigned char* out)
{
    const __m128i low = _mm256_castsi256_si128(pixels);
    const __m128i high = _mm256_extracti128_si256(pixels, 1);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), low);
    _mm_storeu_si32(out + 8, _mm_srli_si128(low, 8));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 12), high);
    _mm_storeu_si32(out + 20, _mm_srli_si128(high, 8));
}

// Whole pixels from .. end - 1 of a row, eight at a time; returns the
// first pixel not encoded (from when there are fewer than eight). While two
// more pixels follow a group, its halves go out as two 16-byte stores, the
// four bytes beyond it overwritten by the next group; the last group or two
// are stored exactly, the last one ending at end (it may encode again pixels
// of the group before, to the same bytes).
__attribute__((target("avx2"))) std::ptrdiff_t encodePixelsByEights(const std::int32_t* wideEncoding,
                                                                    const float* light, std::ptrdiff_t from,
                                                                    std::ptrdiff_t end, unsigned char* out)
{
    if (end - from < 8)
        return from;
    std::ptrdiff_t x = from;
    for (; x + 10 <= end; x += 8) {
        const __m256i pixels = encodedEight(wideEncoding, light + 3 * x);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x), _mm256_castsi256_si128(pixels));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 3 * x + 12), _mm256_extracti128_si256(pixels, 1));
    }
    if (x + 8 < end) {
        storeEight(encodedEight(wideEncoding, light + 3 * x), out + 3 * x);
        x += 8;
    }
    if (x < end)
        storeEight(encodedEight(wideEncoding, light + 3 * (end - 8)), out + 3 * (end - 8));
    return end;
}

#endif

} // namespace

PictureComposer::PictureComposer(const TransferTable& table, int decodedPixels, int storedLines)
    : table_(table), decodedPixels_(std::max(0, decodedPixels)), storedLines_(std::max(0, storedLines))
{
    if (processorHasAvx2())
        wideEncoding_.assign(table.encoding().begin(), table.encoding().end());
}

bool PictureComposer::storesLine(int line, const FloatImage& input) const
{
    return line >= 0 && line < storedLines_ && line < input.rows() && input.width() > 0;
}

void PictureComposer::storeLine(const unsigned char* rgb, int line, FloatImage& input) const
{
    if (!storesLine(line, input))
        return;
    float* const row = input.row(line);
    const int copied = std::min(decodedPixels_, input.width());
    decodeCodes(table_.decoding().data(), rgb, 3 * copied, row);
    // The renderer may reach a little beyond the decoded line.
    std::fill(row + 3 * copied, row + 3 * input.width(), 0.0f);
}

void PictureComposer::encodeFrame(const FloatImage& output, const Bitmap& bitmap) const
{
    encodeColumns(output, bitmap, 0, 3 * static_cast<std::ptrdiff_t>(output.width()));
}

// The floats of a row are red, green, blue of pixel after pixel; float i
// goes to byte 3 * (i / 3) + 2 - i % 3 of the bitmap row. Whole pixels are
// encoded eight or four at a time; the floats of a pixel cut by either end
// of the range one by one.
void PictureComposer::encodeColumns(const FloatImage& output, const Bitmap& bitmap, std::ptrdiff_t first,
                                    std::ptrdiff_t end, EncodingLanes lanes) const
{
    const int rows = std::min(output.rows(), bitmap.height);
    const int columns = std::min(output.width(), bitmap.width);
    first = std::max<std::ptrdiff_t>(first, 0);
    end = std::min<std::ptrdiff_t>(end, 3 * static_cast<std::ptrdiff_t>(columns));
    if (first >= end)
        return;
    const std::uint8_t* const encoding = table_.encoding().data();
    const std::ptrdiff_t pixelsFrom = (first + 2) / 3;
    const std::ptrdiff_t pixelsEnd = std::max(end / 3, pixelsFrom);
    const std::ptrdiff_t leadEnd = std::min(end, 3 * pixelsFrom);
    const std::ptrdiff_t tailFrom = std::max(3 * pixelsEnd, leadEnd);
    [[maybe_unused]] const bool byEights = lanes == EncodingLanes::widest && !wideEncoding_.empty();
    const auto indexes = static_cast<std::size_t>(3 * (pixelsEnd - pixelsFrom));
    if (rowIndexes_.size() < indexes)
        rowIndexes_.resize(indexes);
    for (int y = 0; y < rows; ++y) {
        const float* const light = output.row(y);
        unsigned char* const out = bitmap.bits + bitmap.stride * (bitmap.height - 1 - y);
        encodeFloats(encoding, light, first, leadEnd, out);
        std::ptrdiff_t x = pixelsFrom;
#if defined(__x86_64__)
        if (byEights)
            x = encodePixelsByEights(wideEncoding_.data(), light, x, pixelsEnd, out);
#endif
        encodePixels(encoding, light, x, pixelsEnd, out, rowIndexes_.data());
        encodeFloats(encoding, light, tailFrom, end, out);
    }
}
