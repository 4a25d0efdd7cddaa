// The kernels of bleeding for x86 vectors: four sequences side by side in
// SSE2 registers, or eight in AVX2 registers. A spread that the lanes cannot
// do together falls back to the plain walk of its own sequence, so every
// level gives the same values.
#include "crt/bleeding_walks.h"

#if X86_VECTORS

#include <immintrin.h>

namespace bleeding_walks {

namespace {

// Mode 1 on one element of four sequences side by side.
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

} // namespace

// The same four sequences at a time.
void carryThroughRow_sse2(float* row, float* carried, int width)
{
    int s = 0;
    for (; s + 4 <= width; s += 4)
        carryThrough(row + s, carried + s);
    carryThroughRowFrom(row, carried, s, width);
}

namespace {

__m128 select(__m128 mask, __m128 a, __m128 b) { return _mm_or_ps(_mm_and_ps(mask, a), _mm_andnot_ps(mask, b)); }

__m128i select(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, a), _mm_andnot_si128(mask, b));
}

// Element j (neither the first nor the last) of four sequences side by side
// from lane s of a block, of which `lanes` take part. The common overload
// is a lone element whose two neighbours can take all of its half amounts:
// a backward walk stops at once at a neighbour that can take something, so
// the four such spreads are done together, exactly as one at a time. The
// others are spread one at a time afterwards; they touch only their own
// sequences. When lanes is below 4 the unused lanes are the following
// floats in memory, which are written back as they were read, the later
// stores (current, then next element) covering the earlier ones.
void spreadFour(float* blockFirst, std::ptrdiff_t step, int n, int j, int s, int lanes, SettledBlock& settled)
{
    float* at = blockFirst + j * step + s;
    const __m128 zero = _mm_setzero_ps();
    const __m128 one = _mm_set1_ps(1.0f);
    const __m128 cur = _mm_loadu_ps(at);
    const __m128 above = _mm_cmpgt_ps(cur, one);
    const __m128 below = _mm_cmplt_ps(cur, zero);
    const int used = (1 << lanes) - 1;
    const int outsideLanes = _mm_movemask_ps(_mm_or_ps(above, below)) & used;
    if (outsideLanes == 0)
        return;
    const __m128 prev = _mm_loadu_ps(at - step);
    const __m128 next = _mm_loadu_ps(at + step);

    const __m128 excessHalf = _mm_div_ps(_mm_sub_ps(cur, one), _mm_set1_ps(2.0f));
    const __m128 prevGiven = _mm_add_ps(prev, excessHalf);
    const __m128 nextGiven = _mm_add_ps(next, excessHalf);
    const __m128 excessLone = _mm_and_ps(
        _mm_and_ps(above, _mm_cmplt_ps(next, one)),
        _mm_and_ps(_mm_cmplt_ps(prev, one), _mm_and_ps(_mm_cmple_ps(prevGiven, one), _mm_cmple_ps(nextGiven, one))));

    const __m128 deficitHalf = _mm_div_ps(_mm_xor_ps(cur, _mm_set1_ps(-0.0f)), _mm_set1_ps(2.0f));
    const __m128 deficitLone =
        _mm_and_ps(_mm_and_ps(below, _mm_cmpgt_ps(next, zero)),
                   _mm_and_ps(_mm_cmpgt_ps(prev, zero),
                              _mm_and_ps(_mm_cmpge_ps(prev, deficitHalf), _mm_cmpge_ps(next, deficitHalf))));

    // Stored whether or not a lane is lone: the others are written back as
    // they were. A lone excess leaves the settled state {j + 1, j + 1, j},
    // a lone deficit {j + 1, j, j + 1}; the block's arrays have room for
    // a fourth lane that is no sequence.
    const __m128 lanesUsed = _mm_castsi128_ps(_mm_cmplt_epi32(_mm_set_epi32(3, 2, 1, 0), _mm_set1_epi32(lanes)));
    const __m128 excess = _mm_and_ps(excessLone, lanesUsed);
    const __m128 deficit = _mm_and_ps(deficitLone, lanesUsed);
    const __m128 lone = _mm_or_ps(excess, deficit);
    const int loneLanes = _mm_movemask_ps(lone);
    const __m128 prevTaken = _mm_sub_ps(prev, deficitHalf);
    const __m128 nextTaken = _mm_sub_ps(next, deficitHalf);
    _mm_storeu_ps(at - step, select(excess, prevGiven, select(deficit, prevTaken, prev)));
    _mm_storeu_ps(at, select(excess, one, select(deficit, zero, cur)));
    _mm_storeu_ps(at + step, select(excess, nextGiven, select(deficit, nextTaken, next)));
    const __m128i loneMask = _mm_castps_si128(lone);
    const __m128i excessMask = _mm_castps_si128(excess);
    const __m128i here = _mm_set1_epi32(j);
    const __m128i after = _mm_set1_epi32(j + 1);
    auto* checked = reinterpret_cast<__m128i*>(settled.checked + s);
    auto* zeroFrom = reinterpret_cast<__m128i*>(settled.zeroFrom + s);
    auto* oneFrom = reinterpret_cast<__m128i*>(settled.oneFrom + s);
    _mm_storeu_si128(checked, select(loneMask, after, _mm_loadu_si128(checked)));
    _mm_storeu_si128(zeroFrom, select(loneMask, select(excessMask, after, here), _mm_loadu_si128(zeroFrom)));
    _mm_storeu_si128(oneFrom, select(loneMask, select(excessMask, here, after), _mm_loadu_si128(oneFrom)));
    for (int rest = outsideLanes & ~loneLanes; rest != 0; rest &= rest - 1)
        spreadAt(blockFirst, step, n, s + __builtin_ctz(static_cast<unsigned>(rest)), j, settled);
}

// The lanes of four floats that lie outside 0..1.
__m128 outside(__m128 v) { return _mm_or_ps(_mm_cmplt_ps(v, _mm_setzero_ps()), _mm_cmpgt_ps(v, _mm_set1_ps(1.0f))); }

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

// Element j of every sequence of a block whose elements lie a row apart,
// the groups of four with nothing outside 0..1 skipped.
void spreadRowByFours(float* blockFirst, std::ptrdiff_t step, int n, int j, int width, SettledBlock& settled)
{
    const float* row = blockFirst + j * step;
    const int full = width & ~3;
    int s = 0;
    for (; s + 16 <= full; s += 16) {
        const __m128 any =
            _mm_or_ps(_mm_or_ps(outside(_mm_loadu_ps(row + s)), outside(_mm_loadu_ps(row + s + 4))),
                      _mm_or_ps(outside(_mm_loadu_ps(row + s + 8)), outside(_mm_loadu_ps(row + s + 12))));
        if (_mm_movemask_ps(any) == 0)
            continue;
        for (int group = s; group < s + 16; group += 4)
            spreadFour(blockFirst, step, n, j, group, 4, settled);
    }
    for (; s < full; s += 4)
        spreadFour(blockFirst, step, n, j, s, 4, settled);
    spreadRow(blockFirst, step, n, j, full, width, settled);
}

} // namespace

// Elements 1 to n - 2 of every sequence of a block whose elements lie a
// row apart, four sequences at a time.
void spreadInnerRows_sse2(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled)
{
    for (int j = 1; j < n - 1; ++j)
        spreadRowByFours(blockFirst, step, n, j, width, settled);
}

namespace {

// The same for eight sequences at a time, where the processor has AVX2.

AVX2_KERNEL __m256 select(__m256 mask, __m256 a, __m256 b) { return _mm256_blendv_ps(b, a, mask); }

AVX2_KERNEL __m256i select(__m256i mask, __m256i a, __m256i b) { return _mm256_blendv_epi8(b, a, mask); }

AVX2_KERNEL __m256 outside(__m256 v)
{
    return _mm256_or_ps(_mm256_cmp_ps(v, _mm256_setzero_ps(), _CMP_LT_OQ),
                        _mm256_cmp_ps(v, _mm256_set1_ps(1.0f), _CMP_GT_OQ));
}

// The short overloads of eight sequences side by side from lane s of a
// block, all of them sequences of the block: lone elements whose two
// neighbours can take all of their half amounts, as in spreadFour, and,
// where element j + 2 exists, pairs of elements j and j + 1 whose
// neighbours j - 1 and j + 2 can (ringing just below black comes as such
// pairs where the scanlines fall two rows apart). A pair's amount is summed
// in the order of the run's walk. Returns the lanes still outside 0..1,
// which the caller spreads otherwise; calling nothing itself, it is built
// into the caller's loop.
AVX2_KERNEL __attribute__((always_inline)) inline int spreadShortEight(float* blockFirst, std::ptrdiff_t step, int j,
                                                                       int s, bool pairs, SettledBlock& settled)
{
    float* at = blockFirst + j * step + s;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 halve = _mm256_set1_ps(0.5f); // halving exactly as dividing by 2 does
    const __m256 negate = _mm256_set1_ps(-0.0f);
    const __m256 cur = _mm256_loadu_ps(at);
    const __m256 above = _mm256_cmp_ps(cur, one, _CMP_GT_OQ);
    const __m256 below = _mm256_cmp_ps(cur, zero, _CMP_LT_OQ);
    const int outsideLanes = _mm256_movemask_ps(_mm256_or_ps(above, below));
    if (outsideLanes == 0)
        return 0;
    const __m256 prev = _mm256_loadu_ps(at - step);
    const __m256 next = _mm256_loadu_ps(at + step);
    const __m256 nextBelowOne = _mm256_cmp_ps(next, one, _CMP_LT_OQ);
    const __m256 nextPositive = _mm256_cmp_ps(next, zero, _CMP_GT_OQ);
    const __m256 prevBelowOne = _mm256_cmp_ps(prev, one, _CMP_LT_OQ);
    const __m256 prevPositive = _mm256_cmp_ps(prev, zero, _CMP_GT_OQ);

    const __m256 excessHalf = _mm256_mul_ps(_mm256_sub_ps(cur, one), halve);
    const __m256 prevGiven = _mm256_add_ps(prev, excessHalf);
    const __m256 nextGiven = _mm256_add_ps(next, excessHalf);
    const __m256 excess = _mm256_and_ps(_mm256_and_ps(above, nextBelowOne),
                                        _mm256_and_ps(prevBelowOne,
                                                      _mm256_and_ps(_mm256_cmp_ps(prevGiven, one, _CMP_LE_OQ),
                                                                    _mm256_cmp_ps(nextGiven, one, _CMP_LE_OQ))));

    const __m256 deficitHalf = _mm256_mul_ps(_mm256_xor_ps(cur, negate), halve);
    const __m256 deficit = _mm256_and_ps(_mm256_and_ps(below, nextPositive),
                                         _mm256_and_ps(prevPositive,
                                                       _mm256_and_ps(_mm256_cmp_ps(prev, deficitHalf, _CMP_GE_OQ),
                                                                     _mm256_cmp_ps(next, deficitHalf, _CMP_GE_OQ))));

    __m256 lone = _mm256_or_ps(excess, deficit);
    int done = _mm256_movemask_ps(lone);
    __m256 prevSpread = select(excess, prevGiven, select(deficit, _mm256_sub_ps(prev, deficitHalf), prev));
    __m256 curSpread = select(excess, one, select(deficit, zero, cur));
    __m256 nextSpread = select(excess, nextGiven, select(deficit, _mm256_sub_ps(next, deficitHalf), next));
    // The settled state: {j + 1, j + 1, j} after a lone excess, {j + 1, j,
    // j + 1} after a lone deficit, and j + 2 in place of j + 1 after a pair.
    const __m256i here = _mm256_set1_epi32(j);
    __m256i end = _mm256_set1_epi32(j + 1);
    __m256 filled = excess;
    if (pairs && (outsideLanes & ~done) != 0) {
        const __m256 afterPair = _mm256_loadu_ps(at + 2 * step);
        const __m256 pairExcessHalf =
            _mm256_mul_ps(_mm256_add_ps(_mm256_sub_ps(cur, one), _mm256_sub_ps(next, one)), halve);
        const __m256 pairPrevGiven = _mm256_add_ps(prev, pairExcessHalf);
        const __m256 afterGiven = _mm256_add_ps(afterPair, pairExcessHalf);
        const __m256 pairExcess =
            _mm256_and_ps(_mm256_and_ps(_mm256_and_ps(above, _mm256_cmp_ps(next, one, _CMP_GE_OQ)),
                                        _mm256_cmp_ps(afterPair, one, _CMP_LT_OQ)),
                          _mm256_and_ps(prevBelowOne,
                                        _mm256_and_ps(_mm256_cmp_ps(pairPrevGiven, one, _CMP_LE_OQ),
                                                      _mm256_cmp_ps(afterGiven, one, _CMP_LE_OQ))));
        const __m256 pairDeficitHalf =
            _mm256_mul_ps(_mm256_add_ps(_mm256_xor_ps(cur, negate), _mm256_xor_ps(next, negate)), halve);
        const __m256 pairDeficit =
            _mm256_and_ps(_mm256_and_ps(_mm256_and_ps(below, _mm256_cmp_ps(next, zero, _CMP_LE_OQ)),
                                        _mm256_cmp_ps(afterPair, zero, _CMP_GT_OQ)),
                          _mm256_and_ps(prevPositive,
                                        _mm256_and_ps(_mm256_cmp_ps(prev, pairDeficitHalf, _CMP_GE_OQ),
                                                      _mm256_cmp_ps(afterPair, pairDeficitHalf, _CMP_GE_OQ))));
        const __m256 pair = _mm256_or_ps(pairExcess, pairDeficit);
        const int pairLanes = _mm256_movemask_ps(pair);
        if (pairLanes != 0) {
            prevSpread = select(pairExcess, pairPrevGiven,
                                select(pairDeficit, _mm256_sub_ps(prev, pairDeficitHalf), prevSpread));
            curSpread = select(pairExcess, one, select(pairDeficit, zero, curSpread));
            nextSpread = select(pairExcess, one, select(pairDeficit, zero, nextSpread));
            _mm256_storeu_ps(at + 2 * step,
                             select(pairExcess, afterGiven,
                                    select(pairDeficit, _mm256_sub_ps(afterPair, pairDeficitHalf), afterPair)));
            end = select(_mm256_castps_si256(pair), _mm256_set1_epi32(j + 2), end);
            lone = _mm256_or_ps(lone, pair);
            filled = _mm256_or_ps(filled, pairExcess);
            done |= pairLanes;
        }
    }
    if (done != 0) {
        _mm256_storeu_ps(at - step, prevSpread);
        _mm256_storeu_ps(at, curSpread);
        _mm256_storeu_ps(at + step, nextSpread);
        const __m256i doneMask = _mm256_castps_si256(lone);
        const __m256i excessMask = _mm256_castps_si256(filled);
        auto* checked = reinterpret_cast<__m256i*>(settled.checked + s);
        auto* zeroFrom = reinterpret_cast<__m256i*>(settled.zeroFrom + s);
        auto* oneFrom = reinterpret_cast<__m256i*>(settled.oneFrom + s);
        _mm256_storeu_si256(checked, select(doneMask, end, _mm256_loadu_si256(checked)));
        _mm256_storeu_si256(zeroFrom, select(doneMask, select(excessMask, end, here), _mm256_loadu_si256(zeroFrom)));
        _mm256_storeu_si256(oneFrom, select(doneMask, select(excessMask, here, end), _mm256_loadu_si256(oneFrom)));
    }
    return outsideLanes & ~done;
}

// The lanes of eight floats whose bits are set in lanes.
AVX2_KERNEL inline __m256 laneMask(int lanes)
{
    const __m256i bits = _mm256_set_epi32(128, 64, 32, 16, 8, 4, 2, 1);
    return _mm256_castsi256_ps(_mm256_cmpeq_epi32(_mm256_and_si256(_mm256_set1_epi32(lanes), bits), bits));
}

// One step of the walks of eight sequences at once at the elements `at`
// (one row): in the walking lanes each element that can take something
// (below 1 for an excess, positive for a deficit) takes what it can of the
// lane's remaining amount, exactly as giveWithin and takeWithin do. Returns
// the lanes whose walk stops here.
AVX2_KERNEL inline __m256 walkStepEight(float* at, __m256 walking, __m256 excess, __m256& remaining)
{
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 v = _mm256_loadu_ps(at);
    const __m256 open =
        _mm256_and_ps(walking, select(excess, _mm256_cmp_ps(v, one, _CMP_LT_OQ), _mm256_cmp_ps(v, zero, _CMP_GT_OQ)));
    if (_mm256_movemask_ps(open) == 0)
        return zero;
    const __m256 given = _mm256_add_ps(v, remaining);
    const __m256 taken = _mm256_sub_ps(v, remaining);
    const __m256 fits = select(excess, _mm256_cmp_ps(given, one, _CMP_LE_OQ), _mm256_cmp_ps(v, remaining, _CMP_GE_OQ));
    const __m256 stops = _mm256_and_ps(open, fits);
    const __m256 fills = _mm256_andnot_ps(fits, open);
    _mm256_storeu_ps(at, select(stops, select(excess, given, taken), select(fills, select(excess, one, zero), v)));
    remaining = select(fills, _mm256_sub_ps(remaining, select(excess, _mm256_sub_ps(one, v), v)), remaining);
    return stops;
}

// Mode 2 at element j (neither the first nor the last) of the given lanes
// of the eight sequences from lane s of a block, all of them outside 0..1:
// each lane's run, its walk forwards and its first backward steps go row
// by row for all of the lanes at once, every lane's values computed in
// the order spreadAt computes them; a walk is over for a lane where it
// stops, so that lanes whose runs and walks differ in length are handled
// together. Neighbouring columns of a picture mostly overload together.
AVX2_KERNEL __attribute__((noinline)) void spreadRunsEight(float* blockFirst, std::ptrdiff_t step, int n, int j, int s,
                                                           int lanes, SettledBlock& settled)
{
    float* const column = blockFirst + s;
    const __m256 zero = _mm256_setzero_ps();
    const __m256 one = _mm256_set1_ps(1.0f);
    const __m256 negate = _mm256_set1_ps(-0.0f);
    const __m256 taking = laneMask(lanes);
    float* at = column + j * step;
    const __m256 cur = _mm256_loadu_ps(at);
    const __m256 excess = _mm256_and_ps(taking, _mm256_cmp_ps(cur, one, _CMP_GT_OQ));
    const __m256 deficit = _mm256_andnot_ps(excess, taking);
    __m256 amount = select(excess, _mm256_sub_ps(cur, one), _mm256_xor_ps(cur, negate));
    _mm256_storeu_ps(at, select(excess, one, select(deficit, zero, cur)));

    // The runs: elements not below 1 after an excess, not positive after
    // a deficit.
    __m256i end = _mm256_set1_epi32(j + 1);
    __m256 running = taking;
    for (int k = j + 1; k < n; ++k) {
        at += step;
        const __m256 v = _mm256_loadu_ps(at);
        const __m256 more = _mm256_and_ps(
            running, select(excess, _mm256_cmp_ps(v, one, _CMP_GE_OQ), _mm256_cmp_ps(v, zero, _CMP_LE_OQ)));
        if (_mm256_movemask_ps(more) == 0)
            break;
        amount = select(more, _mm256_add_ps(amount, select(excess, _mm256_sub_ps(v, one), _mm256_xor_ps(v, negate))),
                        amount);
        _mm256_storeu_ps(at, select(more, select(excess, one, zero), v));
        end = select(_mm256_castps_si256(more), _mm256_set1_epi32(k + 1), end);
        running = more;
    }
    const __m256 half = _mm256_mul_ps(amount, _mm256_set1_ps(0.5f));

    // Forwards, each lane from the end of its own run; a lane left alone
    // goes on by itself.
    alignas(32) int ends[8];
    _mm256_store_si256(reinterpret_cast<__m256i*>(ends), end);
    int first = n;
    for (int rest = lanes; rest != 0; rest &= rest - 1)
        first = std::min(first, ends[__builtin_ctz(static_cast<unsigned>(rest))]);
    const int excessLanes = _mm256_movemask_ps(excess);
    alignas(32) float left[8];
    __m256 remaining = half;
    __m256 walking = _mm256_and_ps(taking, _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(n), end)));
    int k = first;
    for (at = column + k * step; k < n; ++k, at += step) {
        const int walkingLanes = _mm256_movemask_ps(walking);
        if ((walkingLanes & (walkingLanes - 1)) == 0) {
            if (walkingLanes != 0) {
                const int lane = __builtin_ctz(static_cast<unsigned>(walkingLanes));
                _mm256_store_ps(left, remaining);
                const Sequence v(column + lane, step, n);
                const int from = std::max(k, ends[lane]);
                if (((excessLanes >> lane) & 1) != 0)
                    giveWithin(v, from, +1, n, left[lane]);
                else
                    takeWithin(v, from, +1, n, left[lane]);
            }
            break;
        }
        const __m256 started = _mm256_castsi256_ps(_mm256_cmpgt_epi32(_mm256_set1_epi32(k + 1), end));
        const __m256 stops = walkStepEight(at, _mm256_and_ps(walking, started), excess, remaining);
        walking = _mm256_andnot_ps(stops, walking);
    }

    // Backwards, where the walk stops is the settled state's. A lane that
    // reaches its settled run, or is left alone, goes on by itself, passing
    // over the run at once.
    auto* checked = reinterpret_cast<__m256i*>(settled.checked + s);
    auto* zeroFrom = reinterpret_cast<__m256i*>(settled.zeroFrom + s);
    auto* oneFrom = reinterpret_cast<__m256i*>(settled.oneFrom + s);
    const __m256i knownFrom =
        select(_mm256_castps_si256(excess), _mm256_loadu_si256(oneFrom), _mm256_loadu_si256(zeroFrom));
    const __m256i knownTo = _mm256_loadu_si256(checked);
    remaining = half;
    walking = taking;
    __m256i stop = _mm256_set1_epi32(-1);
    alignas(32) int stops[8];
    alignas(32) int starts[8] = {};
    int alone = 0;
    for (k = j - 1, at = column + k * step; k >= 0; --k, at -= step) {
        int walkingLanes = _mm256_movemask_ps(walking);
        if (walkingLanes == 0)
            break;
        const __m256i here = _mm256_set1_epi32(k);
        const __m256i inKnown = _mm256_and_si256(_mm256_cmpgt_epi32(_mm256_set1_epi32(k + 1), knownFrom),
                                                 _mm256_cmpgt_epi32(knownTo, here));
        int leaving = walkingLanes & _mm256_movemask_ps(_mm256_castsi256_ps(inKnown));
        if (((walkingLanes & ~leaving) & ((walkingLanes & ~leaving) - 1)) == 0)
            leaving = walkingLanes;
        if (leaving != 0) {
            _mm256_store_si256(reinterpret_cast<__m256i*>(starts),
                               select(_mm256_castps_si256(laneMask(leaving)), here,
                                      _mm256_load_si256(reinterpret_cast<const __m256i*>(starts))));
            alone |= leaving;
            walking = _mm256_andnot_ps(laneMask(leaving), walking);
            if (leaving == walkingLanes)
                break;
        }
        const __m256 stopsHere = walkStepEight(at, walking, excess, remaining);
        stop = select(_mm256_castps_si256(stopsHere), here, stop);
        walking = _mm256_andnot_ps(stopsHere, walking);
    }
    if (alone != 0) {
        _mm256_store_si256(reinterpret_cast<__m256i*>(stops), stop);
        _mm256_store_ps(left, remaining);
        for (; alone != 0; alone &= alone - 1) {
            const int lane = __builtin_ctz(static_cast<unsigned>(alone));
            const Sequence v(column + lane, step, n);
            const int start = starts[lane];
            const int settledTo = std::min(settled.checked[s + lane], start + 1);
            if (((excessLanes >> lane) & 1) != 0)
                stops[lane] =
                    walkBackwards(v, start, left[lane], KnownRun::of(settled.oneFrom[s + lane], settledTo), giveWithin);
            else
                stops[lane] = walkBackwards(v, start, left[lane], KnownRun::of(settled.zeroFrom[s + lane], settledTo),
                                            takeWithin);
        }
        stop = _mm256_load_si256(reinterpret_cast<const __m256i*>(stops));
    }

    // As spreadExcess and spreadDeficit leave it.
    const __m256i takingMask = _mm256_castps_si256(taking);
    const __m256i excessMask = _mm256_castps_si256(excess);
    const __m256i stopAfter = _mm256_add_epi32(stop, _mm256_set1_epi32(1));
    _mm256_storeu_si256(checked, select(takingMask, end, _mm256_loadu_si256(checked)));
    _mm256_storeu_si256(zeroFrom, select(takingMask, select(excessMask, end, stopAfter), _mm256_loadu_si256(zeroFrom)));
    _mm256_storeu_si256(oneFrom, select(takingMask, select(excessMask, stopAfter, end), _mm256_loadu_si256(oneFrom)));
}

// Fewer overloads than this that are neither lone nor pairs are spread one
// sequence at a time: walking rows for one or two lanes costs more than
// walking the sequences themselves.
constexpr int runsTogether = 3;

// spreadFour for eight sequences side by side from lane s of a block,
// and, where the block's neighbouring sequences overload together (Together),
// pairs of overloads as well where element j + 2 exists, and the other
// overloads together where there are enough of them.
template <bool Together>
AVX2_KERNEL __attribute__((always_inline)) inline void spreadEight(float* blockFirst, std::ptrdiff_t step, int n, int j,
                                                                   int s, SettledBlock& settled)
{
    int rest = spreadShortEight(blockFirst, step, j, s, Together && j + 2 < n, settled);
    if (rest == 0)
        return;
    if (Together && __builtin_popcount(static_cast<unsigned>(rest)) >= runsTogether) {
        spreadRunsEight(blockFirst, step, n, j, s, rest, settled);
        return;
    }
    for (; rest != 0; rest &= rest - 1)
        spreadAt(blockFirst, step, n, s + __builtin_ctz(static_cast<unsigned>(rest)), j, settled);
}

// Elements 1 to n - 2 of every sequence of a block whose elements lie a
// row apart, eight sequences at a time, the groups with nothing outside
// 0..1 skipped; the last few sequences four at a time and one at a time.
template <bool Together>
AVX2_KERNEL void spreadRowsByEights(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled)
{
    const int eights = width & ~7;
    const int fours = width & ~3;
    for (int j = 1; j < n - 1; ++j) {
        const float* row = blockFirst + j * step;
        int s = 0;
        for (; s + 32 <= eights; s += 32) {
            const __m256 any = _mm256_or_ps(
                _mm256_or_ps(outside(_mm256_loadu_ps(row + s)), outside(_mm256_loadu_ps(row + s + 8))),
                _mm256_or_ps(outside(_mm256_loadu_ps(row + s + 16)), outside(_mm256_loadu_ps(row + s + 24))));
            if (_mm256_movemask_ps(any) == 0)
                continue;
            for (int group = s; group < s + 32; group += 8)
                spreadEight<Together>(blockFirst, step, n, j, group, settled);
        }
        for (; s < eights; s += 8)
            spreadEight<Together>(blockFirst, step, n, j, s, settled);
        if (s < fours)
            spreadFour(blockFirst, step, n, j, s, 4, settled);
        spreadRow(blockFirst, step, n, j, fours, width, settled);
    }
}

} // namespace

// Rows of pixels bled together are interleaved so that neighbouring
// sequences are the red, green and blue of a pixel, which seldom overload
// together (and ringing comes in pairs only across the scanlines).
AVX2_KERNEL void spreadInnerRows_avx2(float* blockFirst, std::ptrdiff_t step, int n, int width, SettledBlock& settled)
{
    spreadRowsByEights<true>(blockFirst, step, n, width, settled);
}

AVX2_KERNEL void spreadInnerPixelRows_avx2(float* blockFirst, std::ptrdiff_t step, int n, int width,
                                           SettledBlock& settled)
{
    spreadRowsByEights<false>(blockFirst, step, n, width, settled);
}

// The red, green and blue of a row: three sequences that tile the memory,
// searched through in memory order. Four floats from an element on reach
// into the next element, so up to the last but two.
void spreadTiledThree_sse2(float* first, int n, SettledBlock& settled)
{
    constexpr int count = 3;
    const int fourWideEnd = n - 2;
    const std::ptrdiff_t end = static_cast<std::ptrdiff_t>(count) * fourWideEnd;
    int j = 1;
    while (j < fourWideEnd) {
        const std::ptrdiff_t k = skipInside(first, static_cast<std::ptrdiff_t>(count) * j, end);
        j = static_cast<int>(k / count);
        if (k + 4 > end)
            break;
        spreadFour(first, count, n, j, 0, count, settled);
        ++j;
    }
    for (; j < n; ++j)
        spreadRow(first, count, n, j, 0, count, settled);
}

} // namespace bleeding_walks

#endif
