/*
 * Checks the field estimate and the exact text that ProgressDisplay hands to its output callback.
 * The redraw test passes its time points by hand, so rates and drawing intervals are exact without
 * any waiting.
 */
#include "decoder/progress_display.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = ProgressDisplay::Clock;

TEST(ProgressDisplay, EstimatesOneFieldPerFieldOfSamples)
{
    // Part of a field counts as a whole one: 910 samples give 1, and one sample past 600 fields
    // gives 601.
    EXPECT_EQ(ProgressDisplay::estimateFields(910), 1);
    EXPECT_EQ(ProgressDisplay::estimateFields(238875), 1);
    EXPECT_EQ(ProgressDisplay::estimateFields(238875 * 600), 600);
    EXPECT_EQ(ProgressDisplay::estimateFields(238875 * 600 + 1), 601);
}

TEST(ProgressDisplay, RedrawsInPlaceAtMostFourTimesASecondAndEndsTheLine)
{
    std::string out;
    const Clock::time_point t0{};
    {
        ProgressDisplay display([&](const String& s) { out += s.toStdString(); }, 3, t0);
        display.fieldDone(t0 + 100ms);  // first field: drawn at once
        display.fieldDone(t0 + 200ms);  // too soon
        display.fieldDone(t0 + 1000ms); // drawn
        display.finish(t0 + 2000ms);
        display.finish(t0 + 3000ms); // once only
    }
    // The undrawn second field still counts, so the text jumps from 1 to 3. Rates divide fields by
    // the time since t0: 1 / 0.1 s, 3 / 1 s, 3 / 2 s. The trailing space covers the last character
    // of the longer first line.
    EXPECT_EQ(out, "\rField 1 of about 3, 10.0 fields/s"
                   "\rField 3 of about 3, 3.0 fields/s "
                   "\rField 3 of about 3, 1.5 fields/s\n");
}

TEST(ProgressDisplay, NeverShowsAnEstimateBelowTheFieldsDone)
{
    EXPECT_EQ(ProgressDisplay::line(5, 2, 150).toStdString(), "Field 5 of about 5, 150.0 fields/s");
}

TEST(ProgressDisplay, WritesNothingForARunWithoutFields)
{
    std::string out;
    {
        // The inner scope ends the display before the check, so output from its destructor would
        // be seen too.
        ProgressDisplay display([&](const String& s) { out += s.toStdString(); }, 3);
    }
    EXPECT_EQ(out, "");
}

} // namespace
