#include "cvdecode/field_progress.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::chrono_literals;
using Clock = FieldProgress::Clock;

TEST(FieldProgress, EstimatesOneFieldPerFieldOfSamples)
{
    EXPECT_EQ(FieldProgress::estimateFields(910), 1);
    EXPECT_EQ(FieldProgress::estimateFields(238875), 1);
    EXPECT_EQ(FieldProgress::estimateFields(238875 * 600), 600);
    EXPECT_EQ(FieldProgress::estimateFields(238875 * 600 + 1), 601);
}

TEST(FieldProgress, RedrawsInPlaceAtMostFourTimesASecondAndEndsTheLine)
{
    std::string out;
    const Clock::time_point t0{};
    {
        FieldProgress display([&](const String& s) { out += s.toStdString(); }, 3, t0);
        display.fieldDone(t0 + 100ms); // first field: drawn at once
        display.fieldDone(t0 + 200ms); // too soon
        display.fieldDone(t0 + 1000ms); // drawn
        display.finish(t0 + 2000ms);
        display.finish(t0 + 3000ms); // once only
    }
    EXPECT_EQ(out,
              "\rField 1 of about 3, 10.0 fields/s"
              "\rField 3 of about 3, 3.0 fields/s "
              "\rField 3 of about 3, 1.5 fields/s\n");
}

TEST(FieldProgress, NeverShowsAnEstimateBelowTheFieldsDone)
{
    EXPECT_EQ(FieldProgress::line(5, 2, 150).toStdString(), "Field 5 of about 5, 150.0 fields/s");
}

TEST(FieldProgress, WritesNothingForARunWithoutFields)
{
    std::string out;
    {
        FieldProgress display([&](const String& s) { out += s.toStdString(); }, 3);
    }
    EXPECT_EQ(out, "");
}

} // namespace
