#include "foundation/progress_display.h"

#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/terminal.h"

#include <utility>

namespace {

ProgressDisplay::Writer standardErrorIfTerminal()
{
    if (!Terminal::standardErrorIsTerminal())
        return nullptr;
    return [](const String& text) { FileDescriptor::writeStandardError(text); };
}

} // namespace

ProgressDisplay::ProgressDisplay(int total, LineText lineText) : ProgressDisplay(total, std::move(lineText), Options{})
{
}

ProgressDisplay::ProgressDisplay(int total, LineText lineText, Options options)
  : write_(options.write ? std::move(options.write) : standardErrorIfTerminal()), total_(total),
    lineText_(std::move(lineText)), redrawInterval_(options.redrawInterval), start_(options.start),
    lastDraw_(options.start)
{
}

ProgressDisplay::~ProgressDisplay()
{
    try {
        finish();
    } catch (...) {
        // The display is best effort; it never replaces the run's own outcome.
    }
}

void ProgressDisplay::update(int done, Clock::time_point now)
{
    done_ = done;
    if (!write_ || finished_)
        return;
    if (drawn_ && now - lastDraw_ < redrawInterval_ && done != total_)
        return;
    draw(now);
}

void ProgressDisplay::finish(Clock::time_point now)
{
    if (finished_)
        return;
    finished_ = true;
    if (!write_ || (done_ == 0 && !drawn_))
        return;
    draw(now);
    write_(String("\n"));
}

void ProgressDisplay::draw(Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - start_).count();
    String text = lineText_(done_, total_, seconds);
    // The carriage return brings the cursor back to the start of the line;
    // spaces blank out what a longer earlier line left behind.
    const int length = text.length();
    if (length < lastLength_)
        text += String(" ") * (lastLength_ - length);
    lastLength_ = length;
    write_(String("\r") + text);
    lastDraw_ = now;
    drawn_ = true;
}
