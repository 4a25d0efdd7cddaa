#pragma once
// Conceals a capture's dropouts as a tape deck's dropout compensator did:
// the samples of each stretch the metadata lists are replaced, in the field
// as stored (16-bit samples, 910 x 263), by the same stretch of another line
// that keeps the colour subcarrier's phase. Lines 910 samples apart are half
// a subcarrier cycle apart, and so are fields of the same parity one frame
// apart. So:
// - mode 1, a composite field: the nearest earlier line two, four, ... lines
//   up that has no dropout there (the same phase);
// - mode 1, a luma/chroma pair: the nearest earlier line without a dropout
//   there, its chroma inverted about the chroma zero when an odd number of
//   lines up, its luma as it is;
// - mode 2: the same line of the previous field of the same parity, its
//   chroma inverted (a pair), or, for a composite field, of the field of the
//   same parity two frames back, which has the same phase; mode 1 for the
//   fields before those, and for a stretch that field lost too.
// The concealer holds the last fields of each parity as captured; the
// capture source hands it every field it converts, in file order.
#include "composite/capture_metadata.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

class DropoutConcealer
{
public:
    static constexpr int lineWidth = 910;
    static constexpr int fieldLines = 263;
    static constexpr std::uint16_t chromaZero16 = 0x7FFF;

    // mode: 0 shows the dropouts, 1 or 2 as above; pair: whether the fields
    // come with a chroma field.
    DropoutConcealer(int mode, bool pair);

    // Whether a record lies inside a field (fieldLine 1..263, 0 <= startx <
    // endx <= 910).
    static bool inside(const CaptureDropout& d);

    // Conceals, in place, the dropouts of a field in file order, given its
    // records (those outside the field already left out) and its chroma
    // field for a pair (empty otherwise).
    void conceal(std::uint16_t* luma, std::uint16_t* chroma, bool firstField, std::span<const CaptureDropout> dropouts);

private:
    // The fields as captured, newest first, per parity (first, second).
    struct History
    {
        std::vector<std::vector<std::uint16_t>> luma;
        std::vector<std::vector<std::uint16_t>> chroma;
        std::vector<std::vector<CaptureDropout>> dropouts;
    };
    void concealFromLineAbove(std::uint16_t* luma, std::uint16_t* chroma, std::span<const CaptureDropout> dropouts,
                              const CaptureDropout& d) const;
    void remember(History& history, const std::uint16_t* luma, const std::uint16_t* chroma,
                  std::span<const CaptureDropout> dropouts);

    int _mode;
    bool _pair;
    std::size_t _depth; // fields back of the same parity that mode 2 takes
    std::array<History, 2> _history;
};
