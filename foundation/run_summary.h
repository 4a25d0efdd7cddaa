#pragma once
// The line a successful run of either program ends with on a terminal,
// after its last progress line: where the output went, how many frames
// (each one field) it holds, how long the run took and at what rate the
// fields went. Redirected standard error gets nothing, as it gets no
// progress.
#include "foundation/string.h"

class RunSummary
{
public:
    // "clip.ntsc.avi: 300 frames in 4.2 s, 71.4 fields/s\n"
    static String line(const String& output, int frames, double seconds);
};
