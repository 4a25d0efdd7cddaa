#pragma once
// The one-line progress display of a long cvdecode run: fields done, the
// estimate from the input file's length and the rate in fields per second,
// redrawn in place at most four times a second. The run creates it only
// when standard error is a terminal, tells it about every finished field
// and lets it end the line at the end of the run.
#include "foundation/progress_display.h"
#include "foundation/string.h"

#include <cstdint>

class FieldProgress
{
public:
    using Clock = ProgressDisplay::Clock;
    using Writer = ProgressDisplay::Writer;

    // An estimate of `unknown` (a stream) counts the fields without a total.
    static constexpr int unknown = -1;

    FieldProgress(Writer write, int estimatedFields, Clock::time_point start = Clock::now());

    // Fields a file of this many bytes gives: one per 238875 samples, at
    // least 1; `unknown` for a length that is not known.
    static int estimateFields(std::int64_t fileLength);

    void fieldDone(Clock::time_point now = Clock::now());
    // Draws the final count and ends the line; the destructor does it too.
    void finish(Clock::time_point now = Clock::now());

    // The text of the line, without the carriage return.
    static String line(int done, int estimate, double fieldsPerSecond);

private:
    int _done = 0;
    ProgressDisplay _display;
};
