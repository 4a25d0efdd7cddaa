#include "foundation/progress_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = ProgressDisplay::Clock;

String countLine(int done, int total, double seconds)
{
    return String(std::to_string(done) + "/" + std::to_string(total) + (seconds < 10 ? " early" : ""));
}

// Redraws are limited to one per interval, except for the last item; each
// redraw blanks what the longer line before it left; the end draws once
// more and ends the line, once.
TEST(ProgressDisplay, RedrawsInPlaceWithinTheIntervalOnlyForTheLastItem)
{
    std::string out;
    const Clock::time_point t0{};
    {
        ProgressDisplay display(3, countLine, {[&](const String& s) { out += s.toStdString(); }, 1000ms, t0});
        display.update(1, t0 + 100ms); // first: drawn at once
        display.update(2, t0 + 200ms); // too soon
        display.update(3, t0 + 300ms); // the last item: drawn anyway
        display.finish(t0 + 20s); // drawn once more, then the line ends
        display.update(3, t0 + 30s); // after the end: nothing
    }
    EXPECT_EQ(out, "\r1/3 early\r3/3 early\r3/3      \n");
    out.clear();
    {
        ProgressDisplay display(30, countLine, {[&](const String& s) { out += s.toStdString(); }, 0ms, t0});
        display.update(12, t0 + 1s);
        display.update(13, t0 + 20s);
    }
    EXPECT_EQ(out.substr(0, 25), "\r12/30 early\r13/30      \r") << out;
}

TEST(ProgressDisplay, ShowsNothingWithoutItemsOrWithoutATerminal)
{
    std::string out;
    {
        ProgressDisplay display(3, countLine, {[&](const String& s) { out += s.toStdString(); }});
    }
    EXPECT_EQ(out, "");
    // Without a writer the line goes to standard error, which is not a
    // terminal under the test runner: nothing is written and nothing fails.
    ProgressDisplay display(3, countLine);
    display.update(1);
    display.finish();
}

} // namespace
