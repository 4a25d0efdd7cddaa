/*
 * Replaces lost stretches of a field in place, either from an earlier line of the same field or
 * from a remembered field of the same parity. Each call first copies the field as captured, then
 * repairs its dropouts one by one, and last stores the copy together with its dropout list. The
 * history is counted in calls, so fields must arrive in file order without gaps for the remembered
 * one to have the expected subcarrier phase.
 */
#include "composite/dropout_concealer.h"

#include <algorithm>

namespace {

constexpr std::size_t fieldSamples = std::size_t{DropoutConcealer::lineWidth} * DropoutConcealer::fieldLines;

// Stretches are half-open, so 10 to 20 and 20 to 30 on one line do not overlap.
bool overlaps(const CaptureDropout& a, int line, int startx, int endx)
{
    return a.fieldLine == line && a.startx < endx && startx < a.endx;
}

// Mirrors about 0x7FFF, that is 65534 - chroma; only 65535 would fall below zero, and the clamp
// makes it 0.
std::uint16_t inverted(std::uint16_t chroma)
{
    return static_cast<std::uint16_t>(std::clamp(2 * DropoutConcealer::chromaZero16 - chroma, 0, 65535));
}

} // namespace

DropoutConcealer::DropoutConcealer(int mode, bool pair) : _mode(mode), _pair(pair), _depth(pair ? 1 : 2) {}

// The copying code indexes with these values directly, so records that fail this test must be
// dropped before conceal is called. An endx of 910 is allowed because it is exclusive.
bool DropoutConcealer::inside(const CaptureDropout& d)
{
    return d.fieldLine >= 1 && d.fieldLine <= fieldLines && d.startx >= 0 && d.startx < d.endx && d.endx <= lineWidth;
}

void DropoutConcealer::conceal(std::uint16_t* luma, std::uint16_t* chroma, bool firstField,
                               std::span<const CaptureDropout> dropouts)
{
    if (_mode == 0)
        return;
    History& history = _history[firstField ? 0 : 1];
    // The fields before are remembered as captured, whatever is concealed
    // in them, so that a field's own stretches come from the signal.
    const bool fromPrevious = _mode == 2 && history.luma.size() == _depth;
    // Copied before the loop, which overwrites the field in place.
    std::vector<std::uint16_t> capturedLuma, capturedChroma;
    if (_mode == 2) {
        capturedLuma.assign(luma, luma + fieldSamples);
        if (chroma)
            capturedChroma.assign(chroma, chroma + fieldSamples);
    }
    for (const CaptureDropout& d : dropouts) {
        // The back entries of the dropout and luma histories belong to the same field, because
        // remember adds and removes them together.
        const bool lostThereToo = fromPrevious
            && std::any_of(history.dropouts.back().begin(), history.dropouts.back().end(),
                           [&](const CaptureDropout& old) { return overlaps(old, d.fieldLine, d.startx, d.endx); });
        if (!fromPrevious || lostThereToo) {
            concealFromLineAbove(luma, chroma, dropouts, d);
            continue;
        }
        const std::size_t from = std::size_t(d.fieldLine - 1) * lineWidth + std::size_t(d.startx);
        const std::size_t count = std::size_t(d.endx - d.startx);
        const std::vector<std::uint16_t>& oldLuma = history.luma.back();
        std::copy_n(oldLuma.begin() + static_cast<std::ptrdiff_t>(from), count, luma + from);
        if (chroma) {
            const std::vector<std::uint16_t>& oldChroma = history.chroma.back();
            for (std::size_t i = 0; i < count; ++i)
                chroma[from + i] = inverted(oldChroma[from + i]);
        }
    }
    // Must follow the loop, since storing this field discards the one the loop reads from. Fields
    // without dropouts are stored as well.
    if (_mode == 2)
        remember(history, capturedLuma.data(), chroma ? capturedChroma.data() : nullptr, dropouts);
}

void DropoutConcealer::concealFromLineAbove(std::uint16_t* luma, std::uint16_t* chroma,
                                            std::span<const CaptureDropout> dropouts, const CaptureDropout& d) const
{
    // A composite field keeps the phase two lines up; a pair inverts its chroma.
    const int step = _pair ? 1 : 2;
    for (int line = d.fieldLine - step; line >= 1; line -= step) {
        // A source stretch overlaps no listed dropout, so it has not been altered by earlier
        // repairs and the order of the records does not matter.
        const bool clean = std::none_of(dropouts.begin(), dropouts.end(), [&](const CaptureDropout& other) {
            return overlaps(other, line, d.startx, d.endx);
        });
        if (!clean)
            continue;
        const std::size_t to = std::size_t(d.fieldLine - 1) * lineWidth + std::size_t(d.startx);
        const std::size_t from = std::size_t(line - 1) * lineWidth + std::size_t(d.startx);
        const std::size_t count = std::size_t(d.endx - d.startx);
        std::copy_n(luma + from, count, luma + to);
        if (chroma) {
            const bool odd = (d.fieldLine - line) % 2 == 1;
            for (std::size_t i = 0; i < count; ++i)
                chroma[to + i] = odd ? inverted(chroma[from + i]) : chroma[from + i];
        }
        return;
    }
    // No clean line above: the stretch stays as captured.
}

void DropoutConcealer::remember(History& history, const std::uint16_t* luma, const std::uint16_t* chroma,
                                std::span<const CaptureDropout> dropouts)
{
    // Dropping the oldest before inserting keeps at most _depth entries, with the back one exactly
    // _depth fields old once full.
    if (history.dropouts.size() == _depth)
        history.dropouts.pop_back();
    history.dropouts.insert(history.dropouts.begin(), std::vector<CaptureDropout>(dropouts.begin(), dropouts.end()));
    // The oldest field kept makes room for the newest.
    std::vector<std::uint16_t> oldLuma, oldChroma;
    // The evicted buffer is reused: every field has the same size, so the assign below needs no
    // new allocation.
    if (history.luma.size() == _depth) {
        oldLuma = std::move(history.luma.back());
        history.luma.pop_back();
        if (chroma) {
            oldChroma = std::move(history.chroma.back());
            history.chroma.pop_back();
        }
    }
    oldLuma.assign(luma, luma + fieldSamples);
    history.luma.insert(history.luma.begin(), std::move(oldLuma));
    if (chroma) {
        oldChroma.assign(chroma, chroma + fieldSamples);
        history.chroma.insert(history.chroma.begin(), std::move(oldChroma));
    }
}
