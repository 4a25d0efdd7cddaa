#pragma once
// A one-line progress display on standard error for a program that works
// through a known number of items (frames, fields): the caller says how the
// line reads, the display redraws it in place at most ten times a second
// (always for the last item) and finishes it with a line feed when the
// display ends, also when the run fails, before the failure message. It
// shows nothing when standard error is not a terminal, so redirected output
// stays clean.
#include "foundation/string.h"

#include <chrono>
#include <functional>

class ProgressDisplay
{
public:
    // The text of the display line (without the carriage return that
    // redraws it) for `done` of `total` items after `seconds`.
    using LineText = std::function<String(int done, int total, double seconds)>;

    ProgressDisplay(int total, LineText lineText);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Called after each item with the number of items done so far.
    void update(int done);

private:
    using Clock = std::chrono::steady_clock;

    void draw(int done);

    bool shown_;
    int total_;
    LineText lineText_;
    int done_ = 0;
    bool drawn_ = false;
    int drawnDone_ = 0;
    Clock::time_point start_;
    Clock::time_point lastDraw_;
};
