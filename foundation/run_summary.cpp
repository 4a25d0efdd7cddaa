#include "foundation/run_summary.h"

#include "foundation/exception.h"

#include <cstdio>

String RunSummary::line(const String& output, int frames, double seconds)
{
    // A run too short for the clock to see has no meaningful rate.
    const double rate = seconds > 0 ? frames / seconds : 0.0;
    char figures[96];
    std::snprintf(figures, sizeof figures, ": %d frame%s in %.1f s, %.1f fields/s\n", frames, frames == 1 ? "" : "s",
                  seconds, rate);
    return escapedControls(abbreviatedPath(output)) + String(static_cast<const char*>(figures));
}
