#include "foundation/ut_video_encoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

constexpr int planeCount = 3;              // green, blue, red
constexpr unsigned char unusedSymbol = 255; // code length byte of a symbol not in the plane
constexpr std::uint32_t leftPrediction = 1;
constexpr unsigned char middle = 0x80;     // what the first pixel of a slice is predicted from
// Histograms kept per plane, used in turn, so that equal neighbouring symbols
// do not wait on each other's count.
constexpr int histogramWays = 4;

void storeLittle32(unsigned char* at, std::uint32_t value)
{
    if constexpr (std::endian::native == std::endian::big)
        value = __builtin_bswap32(value);
    std::memcpy(at, &value, 4);
}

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
    struct Item {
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

// Canonical codes for the lengths: ordered by length and then symbol, the
// last (longest, highest symbol) gets the all-zero code and each earlier one
// the next code up, so longer codes take the smaller values. Each entry holds
// the code in its low 32 bits and the length above them.
std::array<std::uint64_t, 256> canonicalCodes(const std::array<std::uint8_t, 256>& lengths)
{
    std::array<int, 256> order{};
    int used = 0;
    for (int length = 1; length <= UtVideoEncoder::maxCodeLength; ++length)
        for (int s = 0; s < 256; ++s)
            if (lengths[s] == length)
                order[used++] = s;
    std::array<std::uint64_t, 256> codes{};
    std::uint32_t next = 0; // the codes so far, left-aligned in 32 bits
    for (int i = used - 1; i >= 0; --i) {
        const int length = lengths[order[i]];
        const std::uint32_t code = next >> (32 - length);
        codes[order[i]] = static_cast<std::uint64_t>(length) << 32 | code;
        next += 0x80000000u >> (length - 1);
    }
    return codes;
}

// Huffman codes of one slice's symbols, most significant bit first, into
// 32-bit little-endian words, the last one filled up with zero bits. The
// next word is stored on every symbol and only kept once it is full, so the
// buffer needs one word of room behind the slice. Returns the end of the
// slice's data.
unsigned char* writeCodes(const unsigned char* symbols, std::size_t count,
                          const std::array<std::uint64_t, 256>& codes, unsigned char* out)
{
    std::uint64_t bits = 0;  // the pending bits are the low `pending` ones
    unsigned pending = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint64_t code = codes[symbols[i]];
        const unsigned length = static_cast<unsigned>(code >> 32);
        bits = bits << length | (code & 0xFFFFFFFFu);
        pending += length;
        storeLittle32(out, static_cast<std::uint32_t>(bits >> ((pending - 32) & 63)));
        out += (pending >> 5) * 4;
        pending &= 31;
    }
    if (pending) {
        storeLittle32(out, static_cast<std::uint32_t>(bits << (32 - pending)));
        out += 4;
    }
    return out;
}

} // namespace

struct UtVideoEncoder::Buffers {
    std::vector<int> sliceStart;                  // first row of each slice, then the height
    std::vector<unsigned char> residuals[planeCount]; // per plane, top row first
    std::array<std::uint64_t, 256> counts[planeCount];
    std::vector<unsigned char> frame;
};

UtVideoEncoder::UtVideoEncoder(int width, int height)
    : width_(width), height_(height), slices_(sliceCountFor(height)),
      buffers_(std::make_unique<Buffers>())
{
    Buffers& b = *buffers_;
    for (int s = 0; s <= slices_; ++s)
        b.sliceStart.push_back(static_cast<int>(static_cast<std::int64_t>(height_) * s / slices_));
    const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
    for (auto& plane : b.residuals)
        plane.resize(pixels);
    // An optimal code is never longer than 8 bits a symbol on the whole
    // plane; each slice adds at most one word of padding, and the code
    // writer one word of room.
    const std::size_t plane = 256 + 4 * static_cast<std::size_t>(slices_) + pixels +
                              4 * static_cast<std::size_t>(slices_);
    b.frame.resize(planeCount * plane + 4 + 4);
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
    storeLittle32(&data[12], static_cast<std::uint32_t>(slices_ - 1) << 24 | 1u); // Huffman
    return data;
}

const unsigned char* UtVideoEncoder::frame() const { return buffers_->frame.data(); }

std::size_t UtVideoEncoder::encode(const unsigned char* bits, std::ptrdiff_t stride)
{
    predictAndCount(bits, stride);
    unsigned char* const start = buffers_->frame.data();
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
    Buffers& b = *buffers_;
    std::uint32_t histogram[planeCount][histogramWays][256];
    std::memset(histogram, 0, sizeof histogram);
    const int w = width_;
    for (int slice = 0; slice < slices_; ++slice) {
        unsigned char previous[planeCount] = {middle, middle, middle};
        for (int y = b.sliceStart[slice]; y < b.sliceStart[slice + 1]; ++y) {
            const unsigned char* in = bits + static_cast<std::ptrdiff_t>(height_ - 1 - y) * stride;
            const std::size_t row = static_cast<std::size_t>(y) * w;
            unsigned char* const green = b.residuals[0].data() + row;
            unsigned char* const blue = b.residuals[1].data() + row;
            unsigned char* const red = b.residuals[2].data() + row;
            for (int x = 0; x < w; ++x) {
                const unsigned char g = in[3 * x + 1];
                const unsigned char bg = static_cast<unsigned char>(in[3 * x] - g + middle);
                const unsigned char rg = static_cast<unsigned char>(in[3 * x + 2] - g + middle);
                green[x] = static_cast<unsigned char>(g - previous[0]);
                blue[x] = static_cast<unsigned char>(bg - previous[1]);
                red[x] = static_cast<unsigned char>(rg - previous[2]);
                previous[0] = g;
                previous[1] = bg;
                previous[2] = rg;
            }
            for (int p = 0; p < planeCount; ++p) {
                const unsigned char* r = b.residuals[p].data() + row;
                std::uint32_t(*const h)[256] = histogram[p];
                int x = 0;
                for (; x + histogramWays <= w; x += histogramWays) {
                    ++h[0][r[x]];
                    ++h[1][r[x + 1]];
                    ++h[2][r[x + 2]];
                    ++h[3][r[x + 3]];
                }
                for (; x < w; ++x)
                    ++h[0][r[x]];
            }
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
    const Buffers& b = *buffers_;
    const std::array<std::uint64_t, 256>& counts = b.counts[plane];
    const std::size_t pixels = static_cast<std::size_t>(width_) * height_;
    unsigned char* const sliceEnds = out + 256;
    unsigned char* const data = sliceEnds + 4 * static_cast<std::size_t>(slices_);

    const auto single = std::find(counts.begin(), counts.end(), pixels);
    if (single != counts.end()) {
        std::memset(out, unusedSymbol, 256);
        out[single - counts.begin()] = 0;
        std::memset(sliceEnds, 0, 4 * static_cast<std::size_t>(slices_));
        return data;
    }

    const std::array<std::uint8_t, 256> lengths = codeLengths(counts);
    std::uint64_t totalBits = 0;
    for (int s = 0; s < 256; ++s) {
        out[s] = lengths[s] ? lengths[s] : unusedSymbol;
        totalBits += counts[s] * lengths[s];
    }
    const std::size_t room = b.frame.size() - static_cast<std::size_t>(data - b.frame.data());
    if (totalBits / 8 + 4 * static_cast<std::size_t>(slices_) + 4 + 4 > room)
        throw std::length_error("Ut Video plane larger than its buffer");

    const std::array<std::uint64_t, 256> codes = canonicalCodes(lengths);
    const unsigned char* const symbols = b.residuals[plane].data();
    unsigned char* end = data;
    for (int slice = 0; slice < slices_; ++slice) {
        const std::size_t first = static_cast<std::size_t>(b.sliceStart[slice]) * width_;
        const std::size_t last = static_cast<std::size_t>(b.sliceStart[slice + 1]) * width_;
        end = writeCodes(symbols + first, last - first, codes, end);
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
