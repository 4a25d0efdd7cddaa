/*
 * Counts finished fields and words the progress line, while a display object holds the estimate,
 * the start time and the writer and calls back for the text.
 */
#include "cvdecode/field_progress.h"

#include "composite/composite_signal.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {

String lineAfter(int done, int estimate, double seconds)
{
    // The rate is the average since the start; with no time elapsed it is 0 rather than a division
    // by zero.
    return FieldProgress::line(done, estimate, seconds > 0 ? done / seconds : 0.0);
}

} // namespace

// The unknown marker passes through unchanged because line() tests for it; other estimates become
// at least 1.
FieldProgress::FieldProgress(Writer write, int estimatedFields, Clock::time_point start)
    : _display(estimatedFields == unknown ? unknown : std::max(1, estimatedFields), lineAfter,
               {std::move(write), std::chrono::milliseconds(250), start})
{}

int FieldProgress::estimateFields(std::int64_t fileLength)
{
    if (fileLength < 0)
        return unknown;
    // Rounds up, so one byte beyond a whole field counts as another field.
    const std::int64_t fields =
        (std::max<std::int64_t>(fileLength, 0) + composite::samplesPerField - 1) / composite::samplesPerField;
    // An empty file gives 1, and a huge one stops at the largest int before the cast.
    return static_cast<int>(std::clamp<std::int64_t>(fields, 1, 0x7FFFFFFF));
}

void FieldProgress::fieldDone(Clock::time_point now) { _display.update(++_done, now); }

void FieldProgress::finish(Clock::time_point now) { _display.finish(now); }

String FieldProgress::line(int done, int estimate, double fieldsPerSecond)
{
    char text[96];
    if (estimate == unknown) {
        std::snprintf(text, sizeof text, "Field %d, %.1f fields/s", done, fieldsPerSecond);
        return String(static_cast<const char*>(text));
    }
    // The total never falls behind the count: field 103 of an estimated 100 reads "of about 103".
    std::snprintf(text, sizeof text, "Field %d of about %d, %.1f fields/s", done, std::max(done, estimate),
                  fieldsPerSecond);
    return String(static_cast<const char*>(text));
}
