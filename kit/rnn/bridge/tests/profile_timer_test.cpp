#include "result/meta_data.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

TEST(ProfileTimer, RecordsIntoAList)
{
    std::vector<common::TimeResult> list;
    common::TimeDuration at_stop;
    {
        common::ProfileTimer running("running", list);
        EXPECT_TRUE(running.running());
        EXPECT_EQ(running.startCount(), 1);
        common::ProfileTimer stopped("stopped", list);
        stopped.stop();
        at_stop = stopped.total();
    }
    ASSERT_EQ(list.size(), 2u);
    // Ended in reverse order of creation, recorded in the order they ended.
    EXPECT_EQ(list[0].name, "stopped");
    EXPECT_EQ(list[0].duration, at_stop); // the total at the caller's stop, not at its end
    EXPECT_EQ(list[1].name, "running");
    EXPECT_GE(list[1].duration.total_microseconds(), 0);
}

TEST(ProfileTimer, StaysWithTheTimeVectorItWasMadeOn)
{
    ocr::MetaData m;
    {
        common::ProfileTimer first("first", m);
        ASSERT_EQ(m.time_results().size(), 1u);
        // Later vectors, enough to move the vectors' storage, do not take the record.
        for (int i = 0; i < 64; ++i)
            m.push_empty_time_vect();
        common::ProfileTimer later("later", m);
    }
    ASSERT_EQ(m.time_results().size(), 65u);
    ASSERT_EQ(m.time_results()[0].size(), 1u);
    EXPECT_EQ(m.time_results()[0][0].name, "first");
    ASSERT_EQ(m.time_results()[64].size(), 1u);
    EXPECT_EQ(m.time_results()[64][0].name, "later");
}

TEST(ProfileTimer, ReportsLikeATimer)
{
    std::vector<common::TimeResult> list;
    common::ProfileTimer t("phase", list);
    t.stop();
    t.start();
    t.stop();
    std::ostringstream os;
    os << t;
    EXPECT_EQ(os.str().rfind("phase: called 2 times average elapsed time: ", 0), 0u) << os.str();
    t.reset();
    std::ostringstream after;
    after << t;
    EXPECT_EQ(after.str(), "phase: total elapsed time: 00:00:00");
}

} // namespace
