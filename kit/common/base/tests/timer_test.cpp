#include "base/timer.h"

#include <gtest/gtest.h>

#include <regex>
#include <sstream>

using common::Timer;

TEST(Timer, ReportNamesTheTotalAndTheAverageFromTwoStarts)
{
    std::ostringstream out;
    Timer t("parse", false, out);
    out << t;
    EXPECT_EQ(out.str(), "parse: total elapsed time: 00:00:00");
    t.start();
    t.stop();
    t.stop(); // a second stop adds nothing
    std::ostringstream once;
    once << t;
    EXPECT_TRUE(std::regex_match(once.str(), std::regex(R"(parse: total elapsed time: 00:00:00(\.\d{6})?)")))
        << once.str();
    t.start();
    t.stop();
    t.start(); // running: the open interval is not in the report
    std::ostringstream three;
    three << t;
    EXPECT_TRUE(std::regex_match(
        three.str(), std::regex(R"(parse: called 3 times average elapsed time: \d\d:\d\d:\d\d(\.\d{6})? total elapsed time: \d\d:\d\d:\d\d(\.\d{6})?)")))
        << three.str();
    EXPECT_GE(t.elapsed(), t.total());
    t.reset();
    EXPECT_EQ(t.startCount(), 0);
    EXPECT_EQ(t.elapsed(), boost::posix_time::time_duration(0, 0, 0, 0));
    t.set_name("load");
    EXPECT_EQ(t.name(), "load");
}

TEST(Timer, AutoPrintWritesTheReportWhenTheTimerEnds)
{
    std::ostringstream out;
    {
        Timer t("quiet", false, out);
        t.set_auto_print(true);
    }
    EXPECT_EQ(out.str(), "quiet: total elapsed time: 00:00:00\n");
    std::ostringstream none;
    { Timer t("silent", false, none); }
    EXPECT_EQ(none.str(), "");
}
