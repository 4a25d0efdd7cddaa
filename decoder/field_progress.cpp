/*
 * Counts finished fields and redraws one status line in place through the given writer. The first
 * fieldDone draws at once, later ones only when 250 ms have passed since the last drawing. finish
 * draws the final count and ends the line; the destructor calls it too, and a second call does
 * nothing.
 */
#include "decoder/field_progress.h"

#include "foundation/composite_signal.h"

#include <algorithm>
#include <cstdio>

namespace {

constexpr auto redrawInterval = std::chrono::milliseconds(250);

} // namespace

FieldProgress::FieldProgress(Writer write, int estimatedFields, Clock::time_point start)
    : write_(std::move(write)), estimate_(std::max(1, estimatedFields)), start_(start), lastDrawn_(start)
{
}

FieldProgress::~FieldProgress()
{
    try {
        finish();
    } catch (...) {
        // A display that cannot be drawn is no reason to lose the run's own failure.
    }
}

int FieldProgress::estimateFields(std::int64_t fileLength)
{
    // Rounds up, so one sample more than a field gives 2; an empty or negative length gives 1.
    const std::int64_t fields = (std::max<std::int64_t>(fileLength, 0) + composite::samplesPerField - 1) / composite::samplesPerField;
    return static_cast<int>(std::clamp<std::int64_t>(fields, 1, 0x7FFFFFFF));
}

void FieldProgress::fieldDone(Clock::time_point now)
{
    ++done_;
    if (!drawn_ || now - lastDrawn_ >= redrawInterval)
        draw(now);
}

void FieldProgress::finish(Clock::time_point now)
{
    if (finished_)
        return;
    // Set before writing, so that the destructor does not try again after a write that threw.
    finished_ = true;
    if (done_ == 0 && !drawn_)
        return;
    draw(now);
    write_(String("\n"));
}

String FieldProgress::line(int done, int estimate, double fieldsPerSecond)
{
    char text[96];
    // Past the estimate the total follows the count: 12 done of 10 reads "12 of about 12".
    std::snprintf(text, sizeof text, "Field %d of about %d, %.1f fields/s", done, std::max(done, estimate),
                  fieldsPerSecond);
    return String(static_cast<const char*>(text));
}

void FieldProgress::draw(Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - start_).count();
    const double rate = seconds > 0 ? done_ / seconds : 0.0;
    String text = line(done_, estimate_, rate);
    // Blank out what a longer earlier line left behind.
    const int length = text.length();
    if (length < lastLength_)
        text += String(" ") * (lastLength_ - length);
    lastLength_ = length;
    write_(String("\r") + text);
    lastDrawn_ = now;
    drawn_ = true;
}
