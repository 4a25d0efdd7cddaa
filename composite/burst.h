#pragma once
// The colour burst of a line as the sample reader measures it: the mean code
// of the burst samples at each of the four subcarrier phases.

#include <array>

using BurstBins = std::array<unsigned char, 4>;

// What the decoder assumes before any line has been measured.
inline constexpr BurstBins initialBurst{75, 37, 45, 83};
