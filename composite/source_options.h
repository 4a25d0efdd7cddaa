#pragma once
// How the input's source is to be read, from the run's settings: the chroma
// file of a luma/chroma pair, how dropouts of a capture are concealed, and
// where notices about the input go (the run's own message channel).
#include "foundation/string.h"

#include <functional>

struct SourceOptions
{
    // Empty: the pair's own chroma file when there is one; "none": the luma
    // file alone, as a monochrome picture; any other text names the file.
    String chroma;
    // 0 shows dropouts as captured, 1 conceals them from the nearest earlier
    // line, 2 from the same line of the previous field of the same parity.
    int dropouts = 1;
    std::function<void(const String&)> tell = [](const String&) {};
};
