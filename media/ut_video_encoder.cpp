#include "media/ut_video_encoder.h"

#include "foundation/little_endian.h"
#include "media/ut_video_kernels.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

using namespace ut_video_kernels;

namespace {

constexpr int planeCount = 3; // green, blue, red
constexpr unsigned char unusedSymbol = 255; // code length byte of a symbol not in the plane
constexpr std::uint32_t leftPrediction = 1;
constexpr unsigned char middle = 0x80; // what the first pixel of a slice is predicted from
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
            const std::uint64_t packaged = pair < pairs ? (*below)[2 * pair].weight + (*below)[2 * pair + 1].weight : 0;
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

void predictRow_scalar(const unsigned char* in, int width, unsigned char* green, unsigned char* blue,
                       unsigned char* red)
{
    predictRowLoop(in, 1, width, green, blue, red);
}

template <int group>
unsigned char* writeCodes_scalar(const unsigned char* symbols, std::size_t count, const CodeTable& codes,
                                 unsigned char* out)
{
    return writeCodesLoop<group>(symbols, count, codes, out);
}

constexpr Kernels kernels_scalar{predictRow_scalar,
                                 {writeCodes_scalar<5>, writeCodes_scalar<6>, writeCodes_scalar<8>,
                                  writeCodes_scalar<10>, writeCodes_scalar<12>, writeCodes_scalar<16>}};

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

namespace ut_video_kernels {

Kernels kernelsFor(VectorLevel level)
{
    if constexpr (x86Vectors) {
        if (level == VectorLevel::avx2)
            return kernels_avx2;
    }
    return kernels_scalar;
}

} // namespace ut_video_kernels

struct UtVideoEncoder::Buffers
{
    Kernels kernels = kernelsFor(vectorLevel());
    std::vector<int> sliceStart; // first row of each slice, then the height
    std::vector<unsigned char> residuals[planeCount]; // per plane, top row first
    std::array<std::uint64_t, 256> counts[planeCount];
    std::uint32_t histogram[planeCount][histogramWays][256];
    std::vector<unsigned char> frame;
};

UtVideoEncoder::UtVideoEncoder(int width, int height)
    : _width(width), _height(height), _slices(sliceCountFor(height)), _buffers(std::make_unique<Buffers>())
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
    const std::size_t plane =
        256 + 4 * static_cast<std::size_t>(_slices) + pixels + 4 * static_cast<std::size_t>(_slices);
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
    storeLittle32(&data[4], 0x18010000u); // original format: 24-bit RGB
    storeLittle32(&data[8], 4); // bytes of frame information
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
            b.kernels.predictRow(in, w, green, blue, red);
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
        end = b.kernels.writeCodes[way](symbols + first, count, codes, end);
        storeLittle32(sliceEnds + 4 * slice, static_cast<std::uint32_t>(end - data));
    }
    return end;
}

std::array<std::uint8_t, 256> UtVideoEncoder::codeLengths(const std::array<std::uint64_t, 256>& counts, int limit)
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
    std::sort(symbols.begin(), symbols.begin() + n,
              [&](int a, int b) { return counts[a] != counts[b] ? counts[a] < counts[b] : a < b; });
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
