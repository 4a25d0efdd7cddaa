#pragma once
// The one-line progress display of cvencode on standard error: frames done of
// the total and fields per second, redrawn in place at most a few times a
// second and finished with a line feed when the display ends (also when the
// run fails, before the failure message). It shows nothing when standard
// error is not a terminal.
#include "foundation/string.h"

#include <chrono>

class ProgressDisplay
{
public:
    explicit ProgressDisplay(int frameCount);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Called after each frame with the number of frames done so far.
    void update(int framesDone);

private:
    // The text of the display line (without the carriage return that redraws it).
    static String line(int framesDone, int frameCount, double seconds);

    using Clock = std::chrono::steady_clock;

    void draw(int framesDone);

    bool shown_;
    int frameCount_;
    int framesDone_ = 0;
    bool drawn_ = false;
    int framesDrawn_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};
