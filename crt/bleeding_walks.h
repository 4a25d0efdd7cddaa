#pragma once
// What the plain and the x86 kernels of bleeding share: a sequence and the
// settled state of a block of them, mode 1 on one element, the spreads of
// mode 2 one sequence at a time, and the kernels of every level. Included
// only by bleeding.cpp and bleeding_x86.cpp.

#include "crt/bleeding.h"

#include <algorithm>
#include <cstddef>

namespace bleeding_walks {

// One sequence with its element spacing.
class Sequence
{
public:
    Sequence(float* first, std::ptrdiff_t step, int n) : _first(first), _step(step), _n(n) {}

    float& operator[](int j) const { return _first[j * _step]; }
    int size() const { return _n; }

private:
    float* _first;
    std::ptrdiff_t _step;
    int _n;
};

constexpr int block = 256; // sequences whose running state is kept at once

// Mode 1 on one element: the running amount takes the element; what the
// element cannot show is carried on to the next one.
inline void carryThrough(float& value, float& carried)
{
    const float sum = carried + value;
    value = sum < 0.0f ? 0.0f : (sum > 1.0f ? 1.0f : sum);
    carried = sum < 0.0f ? sum : (sum > 1.0f ? sum - 1.0f : 0.0f);
}

// Carries the elements of one row of up to `block` sequences, from
// sequence s on, one at a time.
inline void carryThroughRowFrom(float* row, float* carried, int s, int width)
{
    for (; s < width; ++s)
        carryThrough(row[s], carried[s]);
}

// What is known of the elements before the next one to examine in one
// sequence, so that the backward walks of mode 2 need not pass over the
// same settled elements again and again (a dark area above a bright edge
// would otherwise be walked once per deficit, a bright area with more
// light than it can show once per overload). Elements from zeroFrom up to
// checked are all non-positive, elements from oneFrom up to checked are
// all at least 1; the elements from checked on have not been walked since.
// Kept for a block of sequences side by side, one array per field, so that
// four sequences can be updated at once.
struct SettledBlock
{
    int checked[block];
    int zeroFrom[block];
    int oneFrom[block];

    // Clears the state of the first width sequences, and up to a multiple
    // of four, which are updated four at a time.
    void clear(int width)
    {
        width = std::min(block, (width + 3) & ~3);
        std::fill(checked, checked + width, 0);
        std::fill(zeroFrom, zeroFrom + width, 0);
        std::fill(oneFrom, oneFrom + width, 0);
    }
    void set(int s, int newChecked, int newZeroFrom, int newOneFrom)
    {
        checked[s] = newChecked;
        zeroFrom[s] = newZeroFrom;
        oneFrom[s] = newOneFrom;
    }
};

// A run of elements [from, to) that a backward walk passes over without
// looking at them, all of them known to be elements it would pass over.
// An empty run is {0, 0}.
struct KnownRun
{
    int from = 0;
    int to = 0;

    // The run from `from` up to `to`, or none when it is empty.
    static KnownRun of(int from, int to) { return from < to ? KnownRun{from, to} : KnownRun{}; }
};

// Takes amount from the positive elements from start towards limit (not
// included), passing over the others. Returns where the walk stopped, the
// amount used up, or limit with what is left of amount.
__attribute__((always_inline)) inline int takeWithin(const Sequence& v, int start, int direction, int limit,
                                                     float& amount)
{
    for (int j = start; j != limit; j += direction) {
        float& c = v[j];
        if (!(c > 0.0f))
            continue;
        if (c >= amount) {
            c -= amount;
            return j;
        }
        amount -= c;
        c = 0.0f;
    }
    return limit;
}

// Gives amount to the elements below 1 from start towards limit (not
// included), passing over the others. Returns where the walk stopped, the
// amount used up, or limit with what is left of amount.
__attribute__((always_inline)) inline int giveWithin(const Sequence& v, int start, int direction, int limit,
                                                     float& amount)
{
    for (int j = start; j != limit; j += direction) {
        float& c = v[j];
        if (!(c < 1.0f))
            continue;
        if (c + amount <= 1.0f) {
            c += amount;
            return j;
        }
        amount -= 1.0f - c;
        c = 1.0f;
    }
    return limit;
}

// Walks backwards from start with `within` (takeWithin or giveWithin),
// passing over the known run as a whole, which ends at or after start.
// Returns where the walk stopped, or -1 where it ran off the start.
template <typename Within>
__attribute__((always_inline)) inline int walkBackwards(const Sequence& v, int start, float amount, KnownRun known,
                                                        Within within)
{
    if (known.to > known.from) {
        const int stop = within(v, start, -1, known.to - 1, amount);
        if (stop != known.to - 1)
            return stop;
        start = known.from - 1;
    }
    return within(v, start, -1, -1, amount);
}

// Mode 2 at a negative element j of sequence s: the run of non-positive
// elements from j becomes black, and its deficit is taken half from before
// the run and half from after it.
inline void spreadDeficit(const Sequence& v, int j, SettledBlock& settled, int s)
{
    float deficit = -v[j];
    v[j] = 0.0f;
    int end = j + 1;
    for (; end < v.size() && v[end] <= 0.0f; ++end) {
        deficit += -v[end];
        v[end] = 0.0f;
    }
    const float half = deficit / 2.0f;
    const int stop = walkBackwards(v, j - 1, half, KnownRun::of(settled.zeroFrom[s], settled.checked[s]), takeWithin);
    float forward = half;
    takeWithin(v, end, +1, v.size(), forward);
    settled.set(s, end, stop + 1, end);
}

// Mode 2 at an element above 1: the run of elements from j that are not
// below 1 becomes full, and its excess is given half to the elements before
// the run and half to those after it.
inline void spreadExcess(const Sequence& v, int j, SettledBlock& settled, int s)
{
    float excess = v[j] - 1.0f;
    v[j] = 1.0f;
    int end = j + 1;
    for (; end < v.size() && v[end] >= 1.0f; ++end) {
        excess += v[end] - 1.0f;
        v[end] = 1.0f;
    }
    const float half = excess / 2.0f;
    const int stop = walkBackwards(v, j - 1, half, KnownRun::of(settled.oneFrom[s], settled.checked[s]), giveWithin);
    float forward = half;
    giveWithin(v, end, +1, v.size(), forward);
    settled.set(s, end, end, stop + 1);
}

inline bool isOutside(float value) { return value < 0.0f || value > 1.0f; }

// Mode 2 at element j of sequence s of a block, whatever the neighbourhood.
inline void spreadAt(float* blockFirst, std::ptrdiff_t step, int n, int s, int j, SettledBlock& settled)
{
    const Sequence v(blockFirst + s, step, n);
    if (v[j] < 0.0f)
        spreadDeficit(v, j, settled, s);
    else
        spreadExcess(v, j, settled, s);
}

// Element j of the given sequences of a block, one at a time.
inline void spreadRow(float* blockFirst, std::ptrdiff_t step, int n, int j, int from, int to, SettledBlock& settled)
{
    const float* row = blockFirst + j * step;
    for (int s = from; s < to; ++s) {
        if (isOutside(row[s]))
            spreadAt(blockFirst, step, n, s, j, settled);
    }
}

// The kernels of the levels; all give identical values.
void carryThroughRow_scalar(float* row, float* carried, int width);
void carryThroughRow_sse2(float* row, float* carried, int width);
void spreadInnerRows_scalar(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled);
void spreadInnerRows_sse2(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled);
void spreadInnerRows_avx2(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled);
void spreadInnerPixelRows_avx2(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled);
void spreadTiledThree_scalar(float* first, int n, SettledBlock& settled);
void spreadTiledThree_sse2(float* first, int n, SettledBlock& settled);

} // namespace bleeding_walks
