#include "foundation/progress_display.h"

#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/terminal.h"

#include <utility>

namespace {

// Redraws at most ten times a second.
constexpr std::chrono::milliseconds redrawInterval(100);

} // namespace

ProgressDisplay::ProgressDisplay(int total, LineText lineText)
  : shown_(Terminal::standardErrorIsTerminal()), total_(total), lineText_(std::move(lineText)),
    start_(Clock::now()), lastDraw_(start_)
{
}

ProgressDisplay::~ProgressDisplay()
{
    if (!shown_ || !drawn_) return;
    try {
        if (done_ != drawnDone_) draw(done_);
        FileDescriptor::writeStandardError("\n");
    } catch (...) {
        // The display is best effort; it never replaces the run's own outcome.
    }
}

void ProgressDisplay::update(int done)
{
    done_ = done;
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (drawn_ && now - lastDraw_ < redrawInterval && done != total_) return;
    lastDraw_ = now;
    draw(done);
}

void ProgressDisplay::draw(int done)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // The carriage return brings the cursor back to the start of the line; the
    // trailing spaces clear what a longer earlier line left.
    FileDescriptor::writeStandardError("\r" + lineText_(done, total_, seconds) + "   ");
    drawn_ = true;
    drawnDone_ = done;
}
