#include "crt/bleeding.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <utility>
#include <vector>

namespace {

// Mode 1 and mode 2 on one sequence, as plainly as they can be written: the
// renderer's version walks many sequences at once and skips settled runs,
// and must give the same values.
void carryForwardReference(std::vector<float>& v)
{
    float s = 0.0f;
    for (float& x : v) {
        s += x;
        if (s < 0.0f) {
            x = 0.0f;
        } else if (s > 1.0f) {
            x = 1.0f;
            s -= 1.0f;
        } else {
            x = s;
            s = 0.0f;
        }
    }
}

void spreadTwoSidedReference(std::vector<float>& v)
{
    const int n = static_cast<int>(v.size());
    for (int j = 0; j < n; ++j) {
        if (v[j] < 0.0f) {
            float d = -v[j];
            v[j] = 0.0f;
            int end = j + 1;
            for (; end < n && v[end] <= 0.0f; ++end) {
                d += -v[end];
                v[end] = 0.0f;
            }
            const float half = d / 2.0f;
            float remaining = half;
            for (int k = j - 1; k >= 0; --k) {
                if (!(v[k] > 0.0f))
                    continue;
                if (v[k] >= remaining) {
                    v[k] -= remaining;
                    break;
                }
                remaining -= v[k];
                v[k] = 0.0f;
            }
            remaining = half;
            for (int k = end; k < n; ++k) {
                if (!(v[k] > 0.0f))
                    continue;
                if (v[k] >= remaining) {
                    v[k] -= remaining;
                    break;
                }
                remaining -= v[k];
                v[k] = 0.0f;
            }
            j = end - 1;
        } else if (v[j] > 1.0f) {
            float e = v[j] - 1.0f;
            v[j] = 1.0f;
            int end = j + 1;
            for (; end < n && v[end] >= 1.0f; ++end) {
                e += v[end] - 1.0f;
                v[end] = 1.0f;
            }
            const float half = e / 2.0f;
            float remaining = half;
            for (int k = j - 1; k >= 0; --k) {
                if (!(v[k] < 1.0f))
                    continue;
                if (v[k] + remaining <= 1.0f) {
                    v[k] += remaining;
                    break;
                }
                remaining -= 1.0f - v[k];
                v[k] = 1.0f;
            }
            remaining = half;
            for (int k = end; k < n; ++k) {
                if (!(v[k] < 1.0f))
                    continue;
                if (v[k] + remaining <= 1.0f) {
                    v[k] += remaining;
                    break;
                }
                remaining -= 1.0f - v[k];
                v[k] = 1.0f;
            }
            j = end - 1;
        }
    }
}

std::vector<float> bled(std::vector<float> v, int mode)
{
    Bleeding().bleed(v.data(), 1, 1, static_cast<int>(v.size()), mode);
    return v;
}

struct BleedCase
{
    int mode;
    std::vector<float> input;
    std::vector<float> expected;
};

const BleedCase bleedCases[] = {
    {1, {0.5f, 1.5f, 0.2f}, {0.5f, 1.0f, 0.7f}},
    {1, {1.5f, 1.5f, 0.0f}, {1.0f, 1.0f, 1.0f}},
    {1, {0.5f, 2.5f}, {0.5f, 1.0f}}, // the remaining 1.5 is lost
    {1, {-0.5f, 0.2f, 0.6f}, {0.0f, 0.0f, 0.3f}},
    {2, {0.2f, 1.6f, 0.2f}, {0.5f, 1.0f, 0.5f}},
    {2, {0.5f, -0.4f, 0.5f}, {0.3f, 0.0f, 0.3f}},
    {2, {0.3f, 0.0f, 0.2f, -0.6f, 0.0f, 0.5f}, {0.2f, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f}},
    {2, {0.9f, 1.2f, 1.0f, 1.4f, 0.2f}, {1.0f, 1.0f, 1.0f, 1.0f, 0.5f}},
    {2, {2.0f}, {1.0f}}, // both halves run off the ends
    {0, {-0.4f, 1.5f, 0.3f}, {-0.4f, 1.5f, 0.3f}},
    {3, {2.0f, -1.0f, 0.5f}, {2.0f, -1.0f, 0.5f}},
};

TEST(Bleeding, GivesTheExpectedSequences)
{
    for (const BleedCase& c : bleedCases) {
        const std::vector<float> result = bled(c.input, c.mode);
        ASSERT_EQ(result.size(), c.expected.size());
        for (std::size_t j = 0; j < result.size(); ++j)
            EXPECT_FLOAT_EQ(result[j], c.expected[j]) << "mode " << c.mode << ", element " << j;
    }
}

// Sequences of overloads among runs of zeros, ones and ordinary levels, so
// that walks pass over settled runs of every kind.
std::vector<float> randomSequence(std::mt19937& random, int n)
{
    std::uniform_real_distribution<float> level(-0.6f, 1.6f);
    std::uniform_int_distribution<int> kind(0, 3);
    std::uniform_int_distribution<int> length(1, 12);
    std::vector<float> v;
    while (static_cast<int>(v.size()) < n) {
        const int k = kind(random);
        for (int run = k == 3 ? 1 : length(random); run > 0 && static_cast<int>(v.size()) < n; --run)
            v.push_back(k == 0 ? 0.0f : (k == 1 ? 1.0f : level(random)));
    }
    return v;
}

TEST(Bleeding, ModesOneAndTwoLeaveEveryValueWithinRange)
{
    std::mt19937 random(61);
    for (int mode : {1, 2}) {
        for (int trial = 0; trial < 200; ++trial) {
            const std::vector<float> result = bled(randomSequence(random, 1 + trial % 50), mode);
            for (float x : result) {
                EXPECT_GE(x, 0.0f) << "mode " << mode;
                EXPECT_LE(x, 1.0f) << "mode " << mode;
            }
        }
    }
}

TEST(Bleeding, MatchesTheOneSequenceReference)
{
    std::mt19937 random(62);
    for (int trial = 0; trial < 300; ++trial) {
        const std::vector<float> input = randomSequence(random, 1 + trial % 97);
        std::vector<float> expected1 = input;
        carryForwardReference(expected1);
        std::vector<float> expected2 = input;
        spreadTwoSidedReference(expected2);
        EXPECT_EQ(bled(input, 1), expected1) << trial;
        EXPECT_EQ(bled(input, 2), expected2) << trial;
    }
}

// The layouts the renderer uses: the channels of a row (sequences that tile
// the memory) and the columns of an image (sequences a row apart, more of
// them than are kept at once).
TEST(Bleeding, SequencesSideBySideBleedAsIfAlone)
{
    struct Layout
    {
        int count;
        std::ptrdiff_t step;
    };
    std::mt19937 random(63);
    for (const Layout layout : {Layout{3, 3}, Layout{1, 1}, Layout{5, 7}, Layout{300, 304}, Layout{600, 600}}) {
        const int n = 41;
        std::vector<std::vector<float>> sequences;
        std::vector<float> image(static_cast<std::size_t>(layout.step * n), 7.0f);
        for (int s = 0; s < layout.count; ++s) {
            sequences.push_back(randomSequence(random, n));
            for (int j = 0; j < n; ++j)
                image[static_cast<std::size_t>(j * layout.step + s)] = sequences.back()[static_cast<std::size_t>(j)];
        }
        for (int mode : {1, 2}) {
            std::vector<float> result = image;
            Bleeding().bleed(result.data(), layout.step, layout.count, n, mode);
            for (int s = 0; s < layout.count; ++s) {
                const std::vector<float> alone = bled(sequences[static_cast<std::size_t>(s)], mode);
                for (int j = 0; j < n; ++j) {
                    ASSERT_EQ(result[static_cast<std::size_t>(j * layout.step + s)], alone[static_cast<std::size_t>(j)])
                        << "count " << layout.count << " mode " << mode << " sequence " << s << " element " << j;
                }
            }
            // Floats between the sequences are not touched.
            for (int j = 0; j < n; ++j) {
                for (std::ptrdiff_t f = layout.count; f < layout.step; ++f)
                    ASSERT_EQ(result[static_cast<std::size_t>(j * layout.step + f)], 7.0f);
            }
        }
    }
}

// Values the renderer's filters produce: a rounding step either side of 1
// (flat full-intensity areas), small negatives beside exact zeros (ringing
// into black), runs of exact 0 and 1, and larger overloads.
float excursionValue(std::mt19937& random)
{
    constexpr float values[] = {0.0f,      1.0f,      1.0f + 0x1p-23f, 1.0f + 0x1p-22f, 1.0f - 0x1p-24f,
                                -0x1p-24f, -0x1p-20f, 0x1p-24f,        -0.0f,           0.5f};
    std::uniform_int_distribution<int> pick(0, 13);
    std::uniform_real_distribution<float> level(-0.6f, 1.6f);
    const int k = pick(random);
    return k < 10 ? values[k] : level(random);
}

std::vector<float> excursionSequence(std::mt19937& random, int n)
{
    std::uniform_int_distribution<int> length(1, 40);
    std::uniform_int_distribution<int> runs(0, 2);
    std::vector<float> v;
    while (static_cast<int>(v.size()) < n) {
        const float x = excursionValue(random);
        // A third of the values come as runs of one value.
        const int run = runs(random) == 0 ? length(random) : 1;
        for (int r = 0; r < run && static_cast<int>(v.size()) < n; ++r)
            v.push_back(x);
    }
    return v;
}

// What the scanline profile makes of a column: light peaking on every
// scanline (2.4 rows apart) and dipping between, over areas of a level
// each, some with more light than they can show (so that overloads walk
// far over filled elements) and some ringing below black.
std::vector<float> scanlineSequence(std::mt19937& random, int n)
{
    std::uniform_real_distribution<float> level(-0.2f, 1.4f);
    std::uniform_real_distribution<float> depth(0.0f, 0.8f);
    std::uniform_int_distribution<int> length(2, 60);
    std::vector<float> v;
    while (static_cast<int>(v.size()) < n) {
        const float a = level(random);
        const float b = depth(random);
        for (int run = length(random); run > 0 && static_cast<int>(v.size()) < n; --run)
            v.push_back(a + b * std::cos(static_cast<float>(v.size()) * 2.618f));
    }
    return v;
}

bool sameBits(float a, float b) { return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b); }

// Images laid out as the renderer lays them out (the channels of a row,
// columns a row apart in blocks of up to 256 taken eight or four at a time
// with partial groups at the end), and sequences of every short length,
// against the one-sequence reference bit for bit. (The kernels test has the
// other vector levels give what the scalar one gives.)
TEST(Bleeding, ImagesMatchTheOneSequenceReferenceBitForBit)
{
    struct Layout
    {
        int count;
        std::ptrdiff_t step;
    };
    const Layout layouts[] = {{3, 3}, {1, 1}, {2, 2}, {4, 4}, {7, 8}, {13, 16}, {258, 260}, {300, 304}, {513, 516}};
    const int lengths[] = {1, 2, 3, 4, 5, 6, 9, 64, 301};
    std::mt19937 random(64);
    for (const Layout layout : layouts) {
        for (const int n : lengths) {
            for (int trial = 0; trial < 4; ++trial) {
                std::vector<std::vector<float>> sequences;
                std::vector<float> image(static_cast<std::size_t>(layout.step * n), 7.0f);
                for (int s = 0; s < layout.count; ++s) {
                    sequences.push_back(trial == 0       ? randomSequence(random, n)
                                            : trial == 3 ? scanlineSequence(random, n)
                                                         : excursionSequence(random, n));
                    for (int j = 0; j < n; ++j)
                        image[static_cast<std::size_t>(j * layout.step + s)] =
                            sequences.back()[static_cast<std::size_t>(j)];
                }
                for (const int mode : {1, 2}) {
                    std::vector<float> result = image;
                    Bleeding().bleed(result.data(), layout.step, layout.count, n, mode);
                    for (int s = 0; s < layout.count; ++s) {
                        std::vector<float> expected = sequences[static_cast<std::size_t>(s)];
                        if (mode == 1)
                            carryForwardReference(expected);
                        else
                            spreadTwoSidedReference(expected);
                        for (int j = 0; j < n; ++j) {
                            const float got = result[static_cast<std::size_t>(j * layout.step + s)];
                            ASSERT_TRUE(sameBits(got, expected[static_cast<std::size_t>(j)]))
                                << "count " << layout.count << " n " << n << " mode " << mode << " sequence " << s
                                << " element " << j << ": " << got << " instead of "
                                << expected[static_cast<std::size_t>(j)];
                        }
                    }
                    for (int j = 0; j < n; ++j) {
                        for (std::ptrdiff_t f = layout.count; f < layout.step; ++f)
                            ASSERT_EQ(result[static_cast<std::size_t>(j * layout.step + f)], 7.0f);
                    }
                }
            }
        }
    }
}

// A column beside the previous one: the same light, but a few runs of one
// value laid over it (overloads and runs of exact 0, -0 and 1 that begin,
// end or reach an end of the sequence a few elements from the neighbour's),
// so that neighbouring sequences overload at the same elements with runs
// and walks of different lengths.
std::vector<float> neighbourOf(const std::vector<float>& column, std::mt19937& random)
{
    constexpr float values[] = {0.0f, -0.0f, 1.0f, 1.0f + 0x1p-23f, -0x1p-24f, 0.5f, 1.3f, -0.2f, 0x1p-20f};
    std::uniform_int_distribution<int> edits(0, 3);
    std::uniform_int_distribution<int> pick(0, static_cast<int>(std::size(values)) - 1);
    std::uniform_int_distribution<int> length(1, 6);
    std::uniform_int_distribution<std::size_t> at(0, column.size() - 1);
    std::vector<float> v = column;
    for (int e = edits(random); e > 0; --e) {
        const float x = values[pick(random)];
        const std::size_t from = at(random);
        const std::size_t to = std::min(v.size(), from + static_cast<std::size_t>(length(random)));
        std::fill(v.begin() + static_cast<std::ptrdiff_t>(from), v.begin() + static_cast<std::ptrdiff_t>(to), x);
    }
    return v;
}

// Pictures whose neighbouring columns overload together, as edges and
// flat areas do, in the renderer's layouts (columns of an output strip,
// eight rows of pixels bled together, partial groups and blocks at the
// end), against the one-sequence reference bit for bit.
TEST(Bleeding, ColumnsThatOverloadTogetherMatchTheReference)
{
    struct Layout
    {
        int count;
        std::ptrdiff_t step;
    };
    const Layout layouts[] = {{24, 24}, {13, 16}, {256, 1920}, {300, 304}};
    const int lengths[] = {2, 3, 4, 5, 9, 64, 480};
    std::mt19937 random(66);
    for (const Layout layout : layouts) {
        for (const int n : lengths) {
            for (int trial = 0; trial < 3; ++trial) {
                std::vector<float> column = trial == 0 ? excursionSequence(random, n)
                    : trial == 1                       ? scanlineSequence(random, n)
                                                       : randomSequence(random, n);
                std::vector<std::vector<float>> sequences;
                std::vector<float> image(static_cast<std::size_t>(layout.step * n), 7.0f);
                for (int s = 0; s < layout.count; ++s) {
                    column = neighbourOf(column, random);
                    sequences.push_back(column);
                    for (int j = 0; j < n; ++j)
                        image[static_cast<std::size_t>(j * layout.step + s)] = column[static_cast<std::size_t>(j)];
                }
                Bleeding().bleed(image.data(), layout.step, layout.count, n, 2);
                for (int s = 0; s < layout.count; ++s) {
                    std::vector<float> expected = sequences[static_cast<std::size_t>(s)];
                    spreadTwoSidedReference(expected);
                    for (int j = 0; j < n; ++j) {
                        const float got = image[static_cast<std::size_t>(j * layout.step + s)];
                        const float want = expected[static_cast<std::size_t>(j)];
                        ASSERT_TRUE(sameBits(got, want))
                            << "count " << layout.count << " n " << n << " trial " << trial << " sequence " << s
                            << " element " << j << ": " << got << " instead of " << want;
                    }
                }
                for (int j = 0; j < n; ++j) {
                    for (std::ptrdiff_t f = layout.count; f < layout.step; ++f)
                        ASSERT_EQ(image[static_cast<std::size_t>(j * layout.step + f)], 7.0f);
                }
            }
        }
    }
}

// Rows bled together, eight at a time and the rest, give each row what
// bleeding it alone gives, and leave the padding after each row alone.
TEST(Bleeding, RowsBledTogetherBleedAsIfAlone)
{
    std::mt19937 random(65);
    for (const int rows : {1, 3, 8, 9, 17}) {
        for (const int width : {1, 2, 5, 40}) {
            for (const int mode : {0, 1, 2}) {
                const std::ptrdiff_t rowFloats = 3 * width + 2;
                std::vector<float> image(static_cast<std::size_t>(rowFloats * rows), 7.0f);
                for (int r = 0; r < rows; ++r) {
                    const std::vector<float> row = scanlineSequence(random, 3 * width);
                    std::copy(row.begin(), row.end(), image.begin() + r * rowFloats);
                }
                std::vector<float> expected = image;
                for (int r = 0; r < rows; ++r)
                    Bleeding().bleed(expected.data() + r * rowFloats, 3, 3, width, mode);
                std::vector<float> scratch(static_cast<std::size_t>(3 * bleedingRowsAtOnce * width), -5.0f);
                std::vector<float> result = image;
                Bleeding().bleedRows(result.data(), rowFloats, rows, width, mode, scratch.data());
                for (std::size_t i = 0; i < result.size(); ++i)
                    ASSERT_TRUE(sameBits(result[i], expected[i]))
                        << rows << " rows of " << width << ", mode " << mode << ", float " << i;
            }
        }
    }
}

} // namespace
