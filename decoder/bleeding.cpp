#include "decoder/bleeding.h"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// One sequence with its element spacing.
class Sequence {
public:
    Sequence(float* first, std::ptrdiff_t step, int n) : first_(first), step_(step), n_(n) {}

    float& operator[](int j) const { return first_[j * step_]; }
    int size() const { return n_; }

private:
    float* first_;
    std::ptrdiff_t step_;
    int n_;
};

constexpr int block = 256;   // sequences whose running state is kept at once

// Mode 1 on one element: the running amount takes the element; what the
// element cannot show is carried on to the next one.
void carryThrough(float& value, float& carried)
{
    const float sum = carried + value;
    value = sum < 0.0f ? 0.0f : (sum > 1.0f ? 1.0f : sum);
    carried = sum < 0.0f ? sum : (sum > 1.0f ? sum - 1.0f : 0.0f);
}

#if defined(__SSE2__)

// The same for four sequences side by side.
void carryThrough(float* value, float* carried)
{
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 sum = _mm_add_ps(_mm_loadu_ps(carried), _mm_loadu_ps(value));
    const __m128 below = _mm_cmplt_ps(sum, zero);
    const __m128 above = _mm_cmpgt_ps(sum, one);
    const __m128 shown = _mm_andnot_ps(below, _mm_or_ps(_mm_and_ps(above, one), _mm_andnot_ps(above, sum)));
    const __m128 left = _mm_or_ps(_mm_and_ps(below, sum), _mm_and_ps(above, _mm_sub_ps(sum, one)));
    _mm_storeu_ps(value, shown);
    _mm_storeu_ps(carried, left);
}

#endif

// Carries the elements of one row of up to `block` sequences.
void carryThroughRow(float* row, float* carried, int width)
{
    int s = 0;
#if defined(__SSE2__)
    for (; s + 4 <= width; s += 4)
        carryThrough(row + s, carried + s);
#endif
    for (; s < width; ++s)
        carryThrough(row[s], carried[s]);
}

// A few sequences that tile the memory (the red, green and blue of one
// row) keep their running amounts in registers.
template <int Count>
void carryForwardTiled(float* first, int n)
{
    float carried[Count] = {};
    for (int j = 0; j < n; ++j, first += Count) {
        for (int s = 0; s < Count; ++s)
            carryThrough(first[s], carried[s]);
    }
}

// The sequences are walked element by element across all of them at once
// (a row of the image at a time), a block of them with its running amounts
// on the stack.
void carryForward(float* first, std::ptrdiff_t step, int count, int n)
{
    if (count == 3 && step == 3) {
        carryForwardTiled<3>(first, n);
        return;
    }
    float carried[block];
    for (int s0 = 0; s0 < count; s0 += block) {
        const int width = std::min(block, count - s0);
        std::fill(carried, carried + width, 0.0f);
        float* row = first + s0;
        for (int j = 0; j < n; ++j, row += step)
            carryThroughRow(row, carried, width);
    }
}

// What is known of the elements before the next one to examine in one
// sequence, so that the backward walks of mode 2 need not pass over the
// same settled elements again and again (a dark area above a bright edge
// would otherwise be walked once per deficit). Elements from zeroFrom up to
// checked are all non-positive, elements from oneFrom up to checked are
// all at least 1; the elements from checked on have not been walked since.
struct Settled {
    int checked = 0;
    int zeroFrom = 0;
    int oneFrom = 0;
};

bool isNotPositive(float c)
{
    return c <= 0.0f;
}

bool isFull(float c)
{
    return c >= 1.0f;
}

// The first element before j that a backward walk passing over elements
// with passOver would stop at (or -1). runFrom is where the known run of
// such elements ending at `checked` starts.
template <typename PassOver>
int backwardStart(const Sequence& v, int j, int checked, int runFrom, PassOver passOver)
{
    int k = j - 1;
    while (k >= checked && passOver(v[k]))
        --k;
    return k < checked ? runFrom - 1 : k;
}

// Takes amount from the positive elements met walking from start in
// direction (+1 or -1), passing over the others. Returns where the walk
// stopped, or the position past the end it ran off.
int takeFrom(const Sequence& v, int start, int direction, float amount)
{
    int j = start;
    for (; j >= 0 && j < v.size(); j += direction) {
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
    return j;
}

// Gives amount to the elements below 1 met walking from start in direction
// (+1 or -1), passing over the others. Returns where the walk stopped, or
// the position past the end it ran off.
int giveTo(const Sequence& v, int start, int direction, float amount)
{
    int j = start;
    for (; j >= 0 && j < v.size(); j += direction) {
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
    return j;
}

// Mode 2 at a negative element j: the run of non-positive elements from j
// becomes black, and its deficit is taken half from before the run and half
// from after it.
void spreadDeficit(const Sequence& v, int j, Settled& settled)
{
    float deficit = -v[j];
    v[j] = 0.0f;
    int end = j + 1;
    for (; end < v.size() && v[end] <= 0.0f; ++end) {
        deficit += -v[end];
        v[end] = 0.0f;
    }
    const float half = deficit / 2.0f;
    const int start = backwardStart(v, j, settled.checked, settled.zeroFrom, isNotPositive);
    const int stop = takeFrom(v, start, -1, half);
    takeFrom(v, end, +1, half);
    settled = {end, stop + 1, end};
}

// Mode 2 at an element above 1: the run of elements from j that are not
// below 1 becomes full, and its excess is given half to the elements before
// the run and half to those after it.
void spreadExcess(const Sequence& v, int j, Settled& settled)
{
    float excess = v[j] - 1.0f;
    v[j] = 1.0f;
    int end = j + 1;
    for (; end < v.size() && v[end] >= 1.0f; ++end) {
        excess += v[end] - 1.0f;
        v[end] = 1.0f;
    }
    const float half = excess / 2.0f;
    const int start = backwardStart(v, j, settled.checked, settled.oneFrom, isFull);
    const int stop = giveTo(v, start, -1, half);
    giveTo(v, end, +1, half);
    settled = {end, end, stop + 1};
}

bool isOutside(float value)
{
    return value < 0.0f || value > 1.0f;
}

#if defined(__SSE2__)

// The lanes of four floats that lie outside 0..1.
__m128 outside(__m128 v)
{
    return _mm_or_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_cmpgt_ps(v, _mm_set1_ps(1.0f)));
}

// The first multiple of 4 from k on, up to end, where a group of four
// floats has one outside 0..1 (sixteen are tested at a time while they
// all lie within).
std::ptrdiff_t skipInside(const float* at, std::ptrdiff_t k, std::ptrdiff_t end)
{
    for (; k + 16 <= end; k += 16) {
        const __m128 any = _mm_or_ps(_mm_or_ps(outside(_mm_loadu_ps(at + k)), outside(_mm_loadu_ps(at + k + 4))),
                                     _mm_or_ps(outside(_mm_loadu_ps(at + k + 8)), outside(_mm_loadu_ps(at + k + 12))));
        if (_mm_movemask_ps(any) != 0)
            break;
    }
    for (; k + 4 <= end; k += 4) {
        if (_mm_movemask_ps(outside(_mm_loadu_ps(at + k))) != 0)
            break;
    }
    return k;
}

#else

std::ptrdiff_t skipInside(const float* at, std::ptrdiff_t k, std::ptrdiff_t end)
{
    for (; k + 4 <= end; k += 4) {
        if (isOutside(at[k]) || isOutside(at[k + 1]) || isOutside(at[k + 2]) || isOutside(at[k + 3]))
            break;
    }
    return k;
}

#endif

// Calls visit(k) for each of `floats` consecutive floats from at that lies
// outside 0..1, in order. Most values lie within 0..1 and are skipped in
// groups; a visit may change the floats that follow, which are read again.
template <typename Visit>
void visitOutside(float* at, std::ptrdiff_t floats, Visit visit)
{
    std::ptrdiff_t k = 0;
    while (k < floats) {
        k = skipInside(at, k, floats);
        const std::ptrdiff_t end = std::min(k + 4, floats);
        for (; k < end; ++k) {
            if (isOutside(at[k]))
                visit(k);
        }
    }
}

// Each sequence is examined from its first element on. A run, once spread,
// holds only 0 or 1, so examining its elements again changes nothing: the
// sequences can be walked a row at a time across all of them, and when
// they tile the memory (step = count) in plain memory order.
void spreadTwoSided(float* first, std::ptrdiff_t step, int count, int n)
{
    Settled settled[block];
    for (int s0 = 0; s0 < count; s0 += block) {
        const int width = std::min(block, count - s0);
        std::fill(settled, settled + width, Settled{});
        const auto spread = [&](int s, int j) {
            const Sequence v(first + s0 + s, step, n);
            if (v[j] < 0.0f)
                spreadDeficit(v, j, settled[s]);
            else
                spreadExcess(v, j, settled[s]);
        };
        if (step == count && width == count) {
            visitOutside(first, static_cast<std::ptrdiff_t>(width) * n, [&](std::ptrdiff_t k) {
                spread(static_cast<int>(k % width), static_cast<int>(k / width));
            });
            continue;
        }
        for (int j = 0; j < n; ++j)
            visitOutside(first + s0 + j * step, width, [&](std::ptrdiff_t k) { spread(static_cast<int>(k), j); });
    }
}

} // namespace

void bleed(float* first, std::ptrdiff_t step, int count, int n, int mode)
{
    if (mode == 1)
        carryForward(first, step, count, n);
    else if (mode == 2)
        spreadTwoSided(first, step, count, n);
}
