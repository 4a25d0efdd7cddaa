#pragma once
// A one-line progress display for a program that works through a number of
// items (frames, fields), known or estimated: the caller says how the line
// reads, the display redraws it in place at most once per redraw interval
// (and always when the last item is done), blanking what a longer earlier
// line left, and ends it with a line feed when the display finishes or is
// destroyed, also when the run fails, before the failure message. By default
// it writes to standard error, and shows nothing when that is not a
// terminal, so redirected output stays clean.
#include "foundation/string.h"

#include <chrono>
#include <functional>

class ProgressDisplay
{
public:
    using Clock = std::chrono::steady_clock;
    // The text of the display line (without the carriage return that
    // redraws it) for `done` of `total` items after `seconds`.
    using LineText = std::function<String(int done, int total, double seconds)>;
    using Writer = std::function<void(const String&)>;

    struct Options
    {
        Writer write; // where the line goes; none: standard error, if it is a terminal
        std::chrono::milliseconds redrawInterval{100};
        Clock::time_point start = Clock::now();
    };

    ProgressDisplay(int total, LineText lineText);
    ProgressDisplay(int total, LineText lineText, Options options);
    ~ProgressDisplay();
    ProgressDisplay(const ProgressDisplay&) = delete;
    ProgressDisplay& operator=(const ProgressDisplay&) = delete;

    // Called after each item with the number of items done so far.
    void update(int done, Clock::time_point now = Clock::now());
    // Draws the count once more with the time taken and ends the line (if a
    // line was drawn or an item done); only the first call does anything.
    void finish(Clock::time_point now = Clock::now());

private:
    void draw(Clock::time_point now);

    Writer _write;
    int _total;
    LineText _lineText;
    std::chrono::milliseconds _redrawInterval;
    Clock::time_point _start;
    Clock::time_point _lastDraw;
    int _done = 0;
    bool _drawn = false;
    bool _finished = false;
    int _lastLength = 0;
};
