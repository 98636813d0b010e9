#include "base/basic_exception.h"
#include "text/ProgressMonitor.h"

#include <gtest/gtest.h>
#include <sstream>

using namespace common;

namespace {

struct Recorder : ProgressMonitor {
    std::vector<double> seen;
    void report_percent(double p) override { seen.push_back(p); }
};

struct Thrower : ProgressMonitor {
    int kind = 0;
    void report_percent(double) override
    {
        switch (kind) {
        case 0:
            throw common::KitError("a kit error");
        case 1:
            throw common::ProgressMonitorStop();
        case 2:
            throw std::runtime_error("std error");
        default:
            throw 42;
        }
    }
};

struct Callback {
    std::vector<std::array<int, 3>> calls;
    int answer = 0;
    static int call(void* user, int step, int current, int end)
    {
        auto* self = static_cast<Callback*>(user);
        self->calls.push_back({ step, current, end });
        return self->answer;
    }
};

} // namespace

TEST(Progress, SubMonitorPhases)
{
    Recorder parent;
    SubProgressMonitor sub(&parent);
    sub.start_new_phase(30);
    sub.report_percent(50);
    sub.start_new_phase(40);
    sub.report_percent(150); // capped at 100
    EXPECT_EQ(parent.seen, (std::vector<double> { 0, 15, 30, 70 }));
    SubProgressMonitor orphan(nullptr);
    orphan.start_new_phase(10);
    orphan.report_percent(20);
}

TEST(Progress, VekMonitorMapsTruncatesAndStops)
{
    struct Case {
        int start, end;
        double p;
        int current;
    } cases[] = { { 0, 100, 37.9, 37 }, { 0, 100, 250, 100 }, { 20, 60, 50, 40 }, { 0, 3, 99.9, 2 } };
    for (auto& c : cases) {
        Callback cb;
        VekProgressMonitor m(&Callback::call, &cb, c.start, c.end, 5);
        m.report_percent(c.p);
        ASSERT_EQ(cb.calls.size(), 1u);
        EXPECT_EQ(cb.calls[0], (std::array<int, 3> { 5, c.current, c.end }));
    }
    Callback stop;
    stop.answer = -1;
    VekProgressMonitor m(&Callback::call, &stop, 0, 100, 1);
    try {
        m.report_percent(1);
        ADD_FAILURE();
    } catch (const common::KitError&) {
        ADD_FAILURE() << "a stop taken for a failure of the kit";
    } catch (const common::ProgressMonitorStop& e) {
        EXPECT_STREQ(e.what(), "computation was canceled");
        EXPECT_EQ(e.code(), common::ProgressMonitorStop::CODE);
        EXPECT_NE(e.code(), common::KitError::CODE);
    }
    VekProgressMonitor noUser(&Callback::call, nullptr, 0, 100, 1);
    EXPECT_NO_THROW(noUser.report_percent(50));
}

TEST(Progress, ConsoleBar)
{
    std::ostringstream captured;
    auto* old = std::cout.rdbuf(captured.rdbuf());
    {
        ConsoleProgressMonitor bar(nullptr);
        bar.report_percent(1);
        bar.report_percent(50);
        bar.report_percent(10);
        bar.report_percent(100);
        bar.report_percent(120);
    }
    std::cout.rdbuf(old);
    EXPECT_EQ(captured.str(),
        "0%                  50%                100%\n|--------------------|--------------------|\n"
            + std::string(43, '*') + "\n\n");
}

TEST(Progress, DelayedExceptions)
{
    Thrower parent;
    DelayExceptionProgressMonitor outside(&parent);
    EXPECT_THROW(outside.report_percent(1), common::KitError);
    parent.kind = 1; // outside a block a stop goes on as a stop
    EXPECT_THROW(outside.report_percent(1), common::ProgressMonitorStop);

    struct Case {
        int kind;
        std::string message;
    } cases[] = { { 0, "a kit error" }, { 1, "computation was canceled" }, { 2, "std error" } };
    for (auto& c : cases) {
        parent.kind = c.kind;
        DelayExceptionProgressMonitor m(parent);
        m.start_exception_unsafe_block();
        EXPECT_NO_THROW(m.report_percent(1));
        try {
            m.end_exception_unsafe_block();
            ADD_FAILURE();
        } catch (const common::KitError& e) {
            EXPECT_EQ(e.what(), c.message);
        }
        EXPECT_NO_THROW(m.end_exception_unsafe_block());
    }
    parent.kind = 3;
    DelayExceptionProgressMonitor m(parent);
    m.start_exception_unsafe_block();
    m.report_percent(1);
    EXPECT_THROW(m.end_exception_unsafe_block(), common::KitError);
}

TEST(Progress, TestMonitorRecordsAndPrints)
{
    Recorder parent;
    TestProgressMonitor m(&parent);
    m.report_percent(10);
    m.report_percent(20.5);
    EXPECT_EQ(parent.seen, (std::vector<double> { 10, 20.5 }));
    std::ostringstream s;
    m.print(s);
    const std::string html = s.str();
    EXPECT_EQ(html.rfind("<html>\n <body>\n <h1>TestProgressMonitor: report</h1>\n<p>\nnb calls=2 <br>\ndate: ", 0), 0u);
    EXPECT_NE(html.find("<td>20.5</td>"), std::string::npos);
    EXPECT_NE(html.find("</table> \n</body> \n</html> \n"), std::string::npos);
}
