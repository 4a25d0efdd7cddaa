#include "encoder/progress_display.h"

#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/terminal.h"

#include <algorithm>
#include <cmath>

namespace {

// Redraws at most ten times a second.
constexpr std::chrono::milliseconds redrawInterval(100);

} // namespace

ProgressDisplay::ProgressDisplay(int frameCount)
  : shown_(Terminal::standardErrorIsTerminal()), frameCount_(frameCount), start_(Clock::now()),
    lastDraw_(start_)
{
}

ProgressDisplay::~ProgressDisplay()
{
    if (!shown_ || !drawn_) return;
    try {
        if (framesDone_ != framesDrawn_) draw(framesDone_);
        FileDescriptor::writeStandardError("\n");
    } catch (...) {
        // The display is best effort; it never replaces the run's own outcome.
    }
}

void ProgressDisplay::update(int framesDone)
{
    framesDone_ = framesDone;
    if (!shown_) return;
    const Clock::time_point now = Clock::now();
    if (drawn_ && now - lastDraw_ < redrawInterval && framesDone != frameCount_) return;
    lastDraw_ = now;
    draw(framesDone);
}

void ProgressDisplay::draw(int framesDone)
{
    const double seconds = std::chrono::duration<double>(Clock::now() - start_).count();
    // The carriage return brings the cursor back to the start of the line; the
    // trailing spaces clear what a longer earlier line left.
    FileDescriptor::writeStandardError("\r" + line(framesDone, frameCount_, seconds) + "   ");
    drawn_ = true;
    framesDrawn_ = framesDone;
}

String ProgressDisplay::line(int framesDone, int frameCount, double seconds)
{
    // Each frame is one field.
    const double perSecond = seconds > 0 ? std::min(framesDone / seconds, 1e9) : 0.0;
    const int rate = static_cast<int>(std::lround(perSecond));
    return String("Frame ") + decimal(framesDone) + " of " + decimal(frameCount) + ", " + decimal(rate) +
           " fields per second";
}
