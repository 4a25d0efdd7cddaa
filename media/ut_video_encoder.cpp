#include "media/ut_video_encoder.h"

#include "foundation/little_endian.h"
#include "foundation/processor_features.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

#if X86_VECTORS
#include <immintrin.h>
#endif

namespace {

constexpr int planeCount = 3;              // green, blue, red
constexpr unsigned char unusedSymbol = 255; // code length byte of a symbol not in the plane
constexpr std::uint32_t leftPrediction = 1;
constexpr unsigned char middle = 0x80;     // what the first pixel of a slice is predicted from
// Histograms kept per plane, used in turn, so that equal neighbouring symbols
// do not wait on each other's count.
constexpr int histogramWays = 16;

// Cuts a picture of `height` rows into slices of about 120 rows.
int sliceCountFor(int height) { return std::clamp(height / 120, 1, 256); }

// At most this many symbols take part in a code, so at most this many
// leaves and one node fewer make up its tree.
constexpr int alphabet = 256;
using Weights = std::array<std::uint64_t, alphabet>;
using Depths = std::array<int, alphabet>;

// Lengths of an unlimited Huffman code for the n counts sorted ascending (all
// positive, n at least 2): the two-queue construction, leaves and internal
// nodes each taken in order of weight.
Depths huffmanLengths(const Weights& sorted, int n)
{
    std::array<std::uint64_t, 2 * alphabet - 1> weight;
    std::array<int, 2 * alphabet - 1> parent;
    std::copy(sorted.begin(), sorted.begin() + n, weight.begin());
    int leaf = 0;
    int inner = n; // next internal node to combine
    const auto takeSmallest = [&](int created) {
        if (leaf < n && (inner >= created || weight[leaf] <= weight[inner]))
            return leaf++;
        return inner++;
    };
    for (int node = n; node < 2 * n - 1; ++node) {
        const int a = takeSmallest(node);
        const int b = takeSmallest(node);
        weight[node] = weight[a] + weight[b];
        parent[a] = parent[b] = node;
    }
    std::array<int, 2 * alphabet - 1> depth;
    depth[2 * n - 2] = 0;
    for (int node = 2 * n - 3; node >= 0; --node)
        depth[node] = depth[parent[node]] + 1;
    Depths leaves{};
    std::copy(depth.begin(), depth.begin() + n, leaves.begin());
    return leaves;
}

// Lengths of an optimal code with no code longer than `limit`, for counts
// sorted ascending: package-merge. Each level's list merges the leaves with
// the pairs of the list below it; the 2n - 2 cheapest items of the top list
// decide, and every level in which a leaf is among the chosen items makes
// its code one bit longer.
Depths packageMergeLengths(const Weights& sorted, int n, int limit)
{
    struct Item
    {
        std::uint64_t weight;
        bool leaf;
    };
    std::vector<std::vector<Item>> levels(limit);
    for (int level = 0; level < limit; ++level) {
        std::vector<Item>& list = levels[level];
        const std::vector<Item>* below = level ? &levels[level - 1] : nullptr;
        const size_t pairs = below ? below->size() / 2 : 0;
        list.reserve(n + pairs);
        size_t leaf = 0, pair = 0;
        while (leaf < static_cast<size_t>(n) || pair < pairs) {
            const std::uint64_t packaged =
                pair < pairs ? (*below)[2 * pair].weight + (*below)[2 * pair + 1].weight : 0;
            if (leaf < static_cast<size_t>(n) && (pair >= pairs || sorted[leaf] <= packaged)) {
                list.push_back({sorted[leaf++], true});
            } else {
                list.push_back({packaged, false});
                ++pair;
            }
        }
    }
    Depths lengths{};
    size_t chosen = 2 * static_cast<size_t>(n) - 2;
    for (int level = limit - 1; level >= 0 && chosen > 0; --level) {
        size_t leaves = 0;
        for (size_t i = 0; i < chosen; ++i)
            leaves += levels[level][i].leaf;
        for (size_t i = 0; i < leaves; ++i)
            ++lengths[i];
        chosen = 2 * (chosen - leaves);
    }
    return lengths;
}

// Every symbol's code, left-aligned in 64 bits, with its length in bits in
// the lowest byte; codes are at most 32 bits, so bits 8 to 31 are clear.
// One load gives both, and summing entries sums the lengths in the low 32
// bits, which is how the code writer finds the positions of a group of codes
// without a chain of shifts.
struct CodeTable
{
    std::uint64_t entry[256];
};

constexpr std::uint64_t lengthField = 0xFF;

// Canonical codes for the lengths: ordered by length and then symbol, the
// last (longest, highest symbol) gets the all-zero code and each earlier one
// the next code up, so longer codes take the smaller values.
CodeTable canonicalCodes(const std::array<std::uint8_t, 256>& lengths)
{
    // Symbols ordered by length and then symbol: a counting sort.
    std::array<int, UtVideoEncoder::maxCodeLength + 2> first{};
    for (int s = 0; s < 256; ++s)
        ++first[lengths[s] + 1];
    for (int length = 1; length <= UtVideoEncoder::maxCodeLength + 1; ++length)
        first[length] += first[length - 1];
    std::array<int, 256> order;
    for (int s = 0; s < 256; ++s)
        order[first[lengths[s]]++] = s;
    CodeTable table{};
    std::uint32_t next = 0; // the codes so far, left-aligned in 32 bits
    for (int i = 255; i >= 0 && lengths[order[i]]; --i) {
        const int length = lengths[order[i]];
        const std::uint32_t code = next & ~0u << (32 - length);
        table.entry[order[i]] = static_cast<std::uint64_t>(code) << 32 | static_cast<std::uint64_t>(length);
        next += 0x80000000u >> (length - 1);
    }
    return table;
}

inline void storeBig64(unsigned char* at, std::uint64_t value)
{
    if constexpr (std::endian::native == std::endian::little)
        value = __builtin_bswap64(value);
    std::memcpy(at, &value, 8);
}

// Appends codes to a slice's data as one stream of bits, the first bit the
// most significant of its byte; the slice's 32-bit words are put into
// little-endian order when it is complete. Between groups of codes fewer
// than 8 bits wait in the accumulator, so a group of up to 56 bits less
// those goes in with one shift and one store, and no branch hangs on the
// code lengths.
// Every store writes 8 bytes: the buffer needs writerRoom bytes behind the
// slice.
constexpr std::size_t writerRoom = 8;

class CodeWriter
{
public:
    // Most bits the accumulator takes before it is stored.
    static constexpr unsigned capacity = 56;

    explicit CodeWriter(unsigned char* out) : _start(out), _out(out) {}

    unsigned pending() const { return _pending; }

    // Appends `length` bits, left-aligned in `bits` (bits below them clear),
    // pending() + length <= capacity.
    void put(std::uint64_t bits, unsigned length)
    {
        _bits |= bits >> _pending;
        _pending += length;
        storeBig64(_out, _bits);
        _out += _pending >> 3;
        _bits <<= _pending & ~7u;
        _pending &= 7;
    }

    // Fills the last word with zero bits, puts the words into little-endian
    // order and returns the end of the data.
    unsigned char* finish()
    {
        storeBig64(_out, _bits);
        const std::size_t bytes = static_cast<std::size_t>(_out - _start) + (_pending + 7) / 8;
        unsigned char* const end = _start + (bytes + 3) / 4 * 4;
        for (unsigned char* word = _start; word < end; word += 4) {
            std::uint32_t value;
            std::memcpy(&value, word, 4);
            value = __builtin_bswap32(value);
            std::memcpy(word, &value, 4);
        }
        return end;
    }

private:
    unsigned char* _start;
    unsigned char* _out;
    std::uint64_t _bits = 0;  // the bits not yet complete bytes, from the top
    unsigned _pending = 0;    // how many
};

// Huffman codes of one slice's symbols, `group` (5 to 16) at a time: the
// group's codes are joined, each shifted by the lengths before it, and go
// in as one when they fit (nearly always, with a group that suits the
// plane's mean code length).
template <int group>
[[gnu::always_inline]] inline unsigned char* writeCodesLoop(const unsigned char* symbols, std::size_t count,
                                                            const CodeTable& codes, unsigned char* out)
{
    CodeWriter writer(out);
    const auto putOne = [&](unsigned char symbol) {
        const std::uint64_t entry = codes.entry[symbol];
        writer.put(entry & ~lengthField, static_cast<unsigned>(entry & lengthField));
    };
    std::size_t i = 0;
    for (; i + group <= count; i += group) {
        std::uint64_t joined = codes.entry[symbols[i]];
        std::uint64_t offset = joined; // the lengths so far in the low bits
        for (int k = 1; k < group; ++k) {
            const std::uint64_t entry = codes.entry[symbols[i + k]];
            joined |= entry >> (offset & 63);
            offset += entry;
        }
        // The lengths, shifted down with their codes, stay below bit 8 while
        // the codes together take at most 56 bits.
        const auto total = static_cast<std::uint32_t>(offset);
        if (total + writer.pending() <= CodeWriter::capacity) [[likely]] {
            writer.put(joined & ~lengthField, total);
        } else {
            for (int k = 0; k < group; ++k)
                putOne(symbols[i + k]);
        }
    }
    for (; i < count; ++i)
        putOne(symbols[i]);
    return writer.finish();
}

// Left prediction of pixels first to end - 1 of one row of the bitmap
// (blue, green, red): green, blue - green and red - green, each less the same
// of the pixel before. Blue and red are taken relative to green plus 128;
// the 128 cancels in the difference.
[[gnu::always_inline]] inline void predictRowLoop(const unsigned char* __restrict in, int first, int end,
                                                  unsigned char* __restrict green, unsigned char* __restrict blue,
                                                  unsigned char* __restrict red)
{
    for (int x = first; x < end; ++x) {
        const unsigned char* p = in + 3 * x;
        const auto g = static_cast<unsigned char>(p[1] - p[-2]);
        green[x] = g;
        blue[x] = static_cast<unsigned char>(p[0] - p[-3] - g);
        red[x] = static_cast<unsigned char>(p[2] - p[-1] - g);
    }
}

// The numbers of codes the code writer joins.
constexpr int codeGroups[] = {5, 6, 8, 10, 12, 16};

// The loops above compiled for the baseline and for the eight-float level,
// whose vectors predict 32 pixels at a time and whose BMI2 shifts write the
// codes; the encoder takes the copies of the vector level at its making.
struct Kernels
{
    using WriteCodes = unsigned char* (*)(const unsigned char* symbols, std::size_t count, const CodeTable& codes,
                                          unsigned char* out);
    // Pixels 1 to width - 1 of a row.
    void (*predictRow)(const unsigned char* in, int width, unsigned char* green, unsigned char* blue,
                       unsigned char* red);
    // By the number of codes joined, codeGroups.
    WriteCodes writeCodes[6];
};

void predictRowBaseline(const unsigned char* in, int width, unsigned char* green, unsigned char* blue,
                        unsigned char* red)
{
    predictRowLoop(in, 1, width, green, blue, red);
}

template <int group>
unsigned char* writeCodesBaseline(const unsigned char* symbols, std::size_t count, const CodeTable& codes,
                                  unsigned char* out)
{
    return writeCodesLoop<group>(symbols, count, codes, out);
}

constexpr Kernels baselineKernels{predictRowBaseline,
                                  {writeCodesBaseline<5>, writeCodesBaseline<6>, writeCodesBaseline<8>,
                                   writeCodesBaseline<10>, writeCodesBaseline<12>, writeCodesBaseline<16>}};

#if X86_VECTORS

// A pshufb mask for each 16-byte third of 16 pixels' bytes, taking the
// bytes of one channel from that third into pixel order (0x80 elsewhere),
// the same in both lanes.
struct ChannelMasks
{
    alignas(16) unsigned char third[3][16];
};

constexpr ChannelMasks channelMasks(int channel)
{
    ChannelMasks masks{};
    for (int t = 0; t < 3; ++t)
        for (int j = 0; j < 16; ++j) {
            const int at = 3 * j + channel - 16 * t;
            masks.third[t][j] = at >= 0 && at < 16 ? static_cast<unsigned char>(at) : 0x80;
        }
    return masks;
}

constexpr ChannelMasks blueMasks = channelMasks(0), greenMasks = channelMasks(1), redMasks = channelMasks(2);

// 16 bytes into the low lane and the 16 bytes 48 further on into the high
// lane: the low lane works on pixels 0..15 of a block, the high lane on
// pixels 16..31, each on a third of its pixels' bytes.
AVX2_KERNEL inline __m256i loadLanes(const unsigned char* low)
{
    return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(low))),
                                   _mm_loadu_si128(reinterpret_cast<const __m128i*>(low + 48)), 1);
}

AVX2_KERNEL inline __m256i shuffled(__m256i bytes, const unsigned char (&mask)[16])
{
    return _mm256_shuffle_epi8(
        bytes, _mm256_broadcastsi128_si256(_mm_load_si128(reinterpret_cast<const __m128i*>(mask))));
}

AVX2_KERNEL inline __m256i channel(const ChannelMasks& masks, __m256i a, __m256i b, __m256i c)
{
    return _mm256_or_si256(_mm256_or_si256(shuffled(a, masks.third[0]), shuffled(b, masks.third[1])),
                           shuffled(c, masks.third[2]));
}

// 32 pixels at a time: the bytes differenced as they come, then sorted into
// the channels. The last block is moved back to end at the row's end,
// predicting some pixels twice; a row of fewer than 33 pixels is left to the
// plain loop.
AVX2_KERNEL void predictRowAvx2(const unsigned char* in, int width, unsigned char* green, unsigned char* blue,
                                unsigned char* red)
{
    constexpr int block = 32;
    if (width - 1 < block) {
        predictRowLoop(in, 1, width, green, blue, red);
        return;
    }
    for (int x = 1;; x = std::min(x + block, width - block)) {
        const unsigned char* p = in + 3 * x;
        const __m256i a = _mm256_sub_epi8(loadLanes(p), loadLanes(p - 3));
        const __m256i b = _mm256_sub_epi8(loadLanes(p + 16), loadLanes(p + 13));
        const __m256i c = _mm256_sub_epi8(loadLanes(p + 32), loadLanes(p + 29));
        const __m256i g = channel(greenMasks, a, b, c);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(green + x), g);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(blue + x), _mm256_sub_epi8(channel(blueMasks, a, b, c), g));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(red + x), _mm256_sub_epi8(channel(redMasks, a, b, c), g));
        if (x == width - block)
            break;
    }
}

template <int group>
AVX2_KERNEL unsigned char* writeCodesAvx2(const unsigned char* symbols, std::size_t count, const CodeTable& codes,
                                          unsigned char* out)
{
    return writeCodesLoop<group>(symbols, count, codes, out);
}

constexpr Kernels avx2Kernels{predictRowAvx2,
                              {writeCodesAvx2<5>, writeCodesAvx2<6>, writeCodesAvx2<8>, writeCodesAvx2<10>,
                               writeCodesAvx2<12>, writeCodesAvx2<16>}};

#endif

const Kernels& kernelsFor(VectorLevel level)
{
#if X86_VECTORS
    if (level == VectorLevel::avx2)
        return avx2Kernels;
#endif
    static_cast<void>(level);
    return baselineKernels;
}

// Counts the bytes of a row into the histograms in turn.
void countRow(const unsigned char* row, int width, std::uint32_t (*histogram)[256])
{
    int x = 0;
    for (; x + histogramWays <= width; x += histogramWays)
        for (int way = 0; way < histogramWays; ++way)
            ++histogram[way][row[x + way]];
    for (; x < width; ++x)
        ++histogram[0][row[x]];
}

} // namespace

struct UtVideoEncoder::Buffers
{
    const Kernels* kernels = &kernelsFor(vectorLevel());
    std::vector<int> sliceStart;                  // first row of each slice, then the height
    std::vector<unsigned char> residuals[planeCount]; // per plane, top row first
    std::array<std::uint64_t, 256> counts[planeCount];
    std::uint32_t histogram[planeCount][histogramWays][256];
    std::vector<unsigned char> frame;
};

UtVideoEncoder::UtVideoEncoder(int width, int height)
    : _width(width), _height(height), _slices(sliceCountFor(height)),
      _buffers(std::make_unique<Buffers>())
{
    Buffers& b = *_buffers;
    for (int s = 0; s <= _slices; ++s)
        b.sliceStart.push_back(static_cast<int>(static_cast<std::int64_t>(_height) * s / _slices));
    const std::size_t pixels = static_cast<std::size_t>(_width) * _height;
    for (auto& plane : b.residuals)
        plane.resize(pixels);
    // An optimal code is never longer than 8 bits a symbol on the whole
    // plane; each slice adds at most one word of padding. Behind the planes
    // come the frame information and the room the code writer needs.
    const std::size_t plane = 256 + 4 * static_cast<std::size_t>(_slices) + pixels +
                              4 * static_cast<std::size_t>(_slices);
    b.frame.resize(planeCount * plane + writerRoom);
}

UtVideoEncoder::~UtVideoEncoder() = default;

std::array<unsigned char, UtVideoEncoder::extradataSize> UtVideoEncoder::extradata() const
{
    std::array<unsigned char, extradataSize> data{};
    // Encoder version 1.0.0.0xF0, stored most significant byte first.
    data[0] = 0xF0;
    data[1] = 0;
    data[2] = 0;
    data[3] = 1;
    storeLittle32(&data[4], 0x18010000u);  // original format: 24-bit RGB
    storeLittle32(&data[8], 4);            // bytes of frame information
    storeLittle32(&data[12], static_cast<std::uint32_t>(_slices - 1) << 24 | 1u); // Huffman
    return data;
}

const unsigned char* UtVideoEncoder::frame() const { return _buffers->frame.data(); }

std::size_t UtVideoEncoder::encode(const unsigned char* bits, std::ptrdiff_t stride)
{
    predictAndCount(bits, stride);
    unsigned char* const start = _buffers->frame.data();
    unsigned char* out = start;
    for (int plane = 0; plane < planeCount; ++plane)
        out = writePlane(plane, out);
    storeLittle32(out, leftPrediction << 8);
    return static_cast<std::size_t>(out + 4 - start);
}

// One pass over the bitmap, bottom row last: green as it is, blue and red
// relative to green (plus 128), each value replaced by its difference to the
// value before it in the slice, and the differences counted per plane.
void UtVideoEncoder::predictAndCount(const unsigned char* bits, std::ptrdiff_t stride)
{
    Buffers& b = *_buffers;
    auto& histogram = b.histogram;
    std::memset(histogram, 0, sizeof histogram);
    const int w = _width;
    for (int slice = 0; slice < _slices; ++slice) {
        unsigned char previous[planeCount] = {middle, middle, middle};
        for (int y = b.sliceStart[slice]; y < b.sliceStart[slice + 1]; ++y) {
            const unsigned char* in = bits + static_cast<std::ptrdiff_t>(_height - 1 - y) * stride;
            const std::size_t row = static_cast<std::size_t>(y) * w;
            unsigned char* const green = b.residuals[0].data() + row;
            unsigned char* const blue = b.residuals[1].data() + row;
            unsigned char* const red = b.residuals[2].data() + row;
            // The first pixel continues from the row above (the last pixel of
            // it), or, first in the slice, from 128 on every plane.
            const unsigned char g = in[1];
            const unsigned char bg = static_cast<unsigned char>(in[0] - g + middle);
            const unsigned char rg = static_cast<unsigned char>(in[2] - g + middle);
            green[0] = static_cast<unsigned char>(g - previous[0]);
            blue[0] = static_cast<unsigned char>(bg - previous[1]);
            red[0] = static_cast<unsigned char>(rg - previous[2]);
            const unsigned char* last = in + 3 * (w - 1);
            previous[0] = last[1];
            previous[1] = static_cast<unsigned char>(last[0] - last[1] + middle);
            previous[2] = static_cast<unsigned char>(last[2] - last[1] + middle);
            b.kernels->predictRow(in, w, green, blue, red);
            countRow(green, w, histogram[0]);
            countRow(blue, w, histogram[1]);
            countRow(red, w, histogram[2]);
        }
    }
    for (int p = 0; p < planeCount; ++p)
        for (int s = 0; s < 256; ++s) {
            std::uint64_t total = 0;
            for (int way = 0; way < histogramWays; ++way)
                total += histogram[p][way][s];
            b.counts[p][s] = total;
        }
}

// A plane: the code length of every symbol, the end of each slice's data
// (counted from the first slice's), then the slices' codes. A plane of one
// symbol is told by that symbol's length 0 and has no codes.
unsigned char* UtVideoEncoder::writePlane(int plane, unsigned char* out)
{
    const Buffers& b = *_buffers;
    const std::array<std::uint64_t, 256>& counts = b.counts[plane];
    const std::size_t pixels = static_cast<std::size_t>(_width) * _height;
    unsigned char* const sliceEnds = out + 256;
    unsigned char* const data = sliceEnds + 4 * static_cast<std::size_t>(_slices);

    // Fails should the plane not fit the rest of the buffer (with the room
    // the code writer needs, which holds the frame information too), which
    // the buffer's size rules out.
    const auto ensureRoom = [&](std::uint64_t codeBytes) {
        const std::size_t room = b.frame.size() - static_cast<std::size_t>(data - b.frame.data());
        if (codeBytes + writerRoom > room)
            throw std::length_error("Ut Video plane larger than its buffer");
    };

    const auto single = std::find(counts.begin(), counts.end(), pixels);
    if (single != counts.end()) {
        ensureRoom(0);
        std::memset(out, unusedSymbol, 256);
        out[single - counts.begin()] = 0;
        std::memset(sliceEnds, 0, 4 * static_cast<std::size_t>(_slices));
        return data;
    }

    const std::array<std::uint8_t, 256> lengths = codeLengths(counts);
    std::uint64_t totalBits = 0;
    for (int s = 0; s < 256; ++s) {
        out[s] = lengths[s] ? lengths[s] : unusedSymbol;
        totalBits += counts[s] * lengths[s];
    }
    ensureRoom(totalBits / 8 + 4 * static_cast<std::uint64_t>(_slices)); // a word of padding per slice

    const CodeTable codes = canonicalCodes(lengths);
    // As many codes at a time as seldom exceed what the writer takes at once:
    // about 40 bits at the plane's mean code length (never above 8 bits, so
    // 5 codes always fit).
    int way = 0;
    for (int w = 1; w < static_cast<int>(std::size(codeGroups)); ++w)
        if (totalBits * static_cast<std::uint64_t>(codeGroups[w]) <= 40 * static_cast<std::uint64_t>(pixels))
            way = w;
    const unsigned char* const symbols = b.residuals[plane].data();
    unsigned char* end = data;
    for (int slice = 0; slice < _slices; ++slice) {
        const std::size_t first = static_cast<std::size_t>(b.sliceStart[slice]) * _width;
        const std::size_t last = static_cast<std::size_t>(b.sliceStart[slice + 1]) * _width;
        const std::size_t count = last - first;
        end = b.kernels->writeCodes[way](symbols + first, count, codes, end);
        storeLittle32(sliceEnds + 4 * slice, static_cast<std::uint32_t>(end - data));
    }
    return end;
}

std::array<std::uint8_t, 256> UtVideoEncoder::codeLengths(const std::array<std::uint64_t, 256>& counts,
                                                          int limit)
{
    std::array<int, alphabet> symbols;
    int n = 0;
    for (int s = 0; s < alphabet; ++s)
        if (counts[s])
            symbols[n++] = s;
    std::array<std::uint8_t, 256> lengths{};
    if (n == 1)
        lengths[symbols[0]] = 1;
    if (n < 2)
        return lengths;
    std::sort(symbols.begin(), symbols.begin() + n, [&](int a, int b) {
        return counts[a] != counts[b] ? counts[a] < counts[b] : a < b;
    });
    Weights sorted;
    for (int i = 0; i < n; ++i)
        sorted[i] = counts[symbols[i]];
    Depths depth = huffmanLengths(sorted, n);
    if (*std::max_element(depth.begin(), depth.begin() + n) > limit)
        depth = packageMergeLengths(sorted, n, limit);
    for (int i = 0; i < n; ++i)
        lengths[symbols[i]] = static_cast<std::uint8_t>(depth[i]);
    return lengths;
}
