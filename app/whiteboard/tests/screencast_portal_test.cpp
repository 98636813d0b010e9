// The screen-cast portal's exchange against a fake portal on a private bus the test starts: the
// grant, the user's refusal, a request the desktop ends or never answers, replies of the wrong
// shape and a desktop without the portal.
#include "whiteboard/ScreenCastPortal.h"

#include "PrivatePortalBus.h"

#include <gtest/gtest.h>

#include <thread>

using namespace std::chrono_literals;
using whiteboard::PortalStatus;
using whiteboard::ScreenCastPortal;

namespace {

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_FALSE(bus_.address().empty()) << "the private bus did not start"; }
    void startPortal(const std::string& mode) { ASSERT_TRUE(bus_.startPortal(mode)); }
    portal_test::PrivateBus bus_;
    std::string address_ = bus_.address();
};

TEST_F(PortalTest, GrantGivesTheNodeTheSizeAndAPipeWireConnection)
{
    startPortal("accept");
    {
        ScreenCastPortal portal(address_);
        const auto outcome = portal.request(10s, 5s);
        ASSERT_EQ(outcome.status, PortalStatus::Granted) << outcome.detail;
        EXPECT_TRUE(outcome.message.empty());
        EXPECT_EQ(portal.node(), 57u);
        EXPECT_EQ(portal.width(), 1280);
        EXPECT_EQ(portal.height(), 800);
        const int fd = portal.takePipeWireFd();
        EXPECT_GE(fd, 0);
        EXPECT_GE(::fcntl(fd, F_GETFD), 0);
        ::close(fd);
        EXPECT_EQ(portal.takePipeWireFd(), -1);
        // The user is asked for one monitor with the pointer drawn into the picture.
        EXPECT_TRUE(bus_.portal().expect("CreateSession"));
        EXPECT_TRUE(bus_.portal().expect("SelectSources types=1 cursor_mode=2"));
        EXPECT_TRUE(bus_.portal().expect("Start"));
        EXPECT_TRUE(bus_.portal().expect("OpenPipeWireRemote"));
    }
    // Done with it, the program ends the portal session (the desktop's sharing indicator goes).
    EXPECT_TRUE(bus_.portal().expect("Close org.freedesktop.portal.Session"));
}

struct FailureCase {
    const char* mode;
    PortalStatus status;
    const char* words; // in the message the user reads
};

class PortalFailureTest : public PortalTest, public ::testing::WithParamInterface<FailureCase> {};

TEST_P(PortalFailureTest, IsToldToTheUserAndGivesNoConnection)
{
    const FailureCase c = GetParam();
    startPortal(c.mode);
    ScreenCastPortal portal(address_);
    const auto outcome = portal.request(10s, 5s);
    EXPECT_EQ(outcome.status, c.status) << outcome.detail;
    EXPECT_NE(outcome.message.find(c.words), std::string::npos) << outcome.message;
    EXPECT_EQ(portal.takePipeWireFd(), -1);
}

INSTANTIATE_TEST_SUITE_P(
    Replies, PortalFailureTest,
    ::testing::Values(FailureCase{"refuse", PortalStatus::Refused, "not allowed"},
                      FailureCase{"ended", PortalStatus::Cancelled, "cancelled"},
                      FailureCase{"bad-response", PortalStatus::Malformed, "cannot be used"},
                      FailureCase{"no-session", PortalStatus::Malformed, "cannot be used"},
                      FailureCase{"no-streams", PortalStatus::Malformed, "cannot be used"},
                      FailureCase{"bad-handle", PortalStatus::Malformed, "cannot be used"},
                      FailureCase{"no-fd", PortalStatus::Malformed, "cannot be used"}),
    [](const auto& info) {
        std::string n = info.param.mode;
        for (char& ch : n)
            if (ch == '-')
                ch = '_';
        return n;
    });

TEST_F(PortalTest, AnUnansweredRequestTimesOutAndIsWithdrawn)
{
    startPortal("silent");
    ScreenCastPortal portal(address_);
    const auto outcome = portal.request(300ms, 5s);
    EXPECT_EQ(outcome.status, PortalStatus::TimedOut) << outcome.detail;
    EXPECT_NE(outcome.message.find("did not answer"), std::string::npos) << outcome.message;
    // The desktop's dialog is taken down.
    EXPECT_TRUE(bus_.portal().expect("Close org.freedesktop.portal.Request"));
}

TEST_F(PortalTest, CancelEndsAWaitingRequest)
{
    startPortal("silent");
    ScreenCastPortal portal(address_);
    whiteboard::PortalOutcome outcome;
    // The wait is long: only the cancel ends it.
    std::thread asking([&] { outcome = portal.request(10min, 5s); });
    EXPECT_TRUE(bus_.portal().expect("Start"));
    portal.cancel();
    asking.join();
    EXPECT_EQ(outcome.status, PortalStatus::Cancelled) << outcome.detail;
    EXPECT_NE(outcome.message.find("cancelled"), std::string::npos) << outcome.message;
    EXPECT_TRUE(bus_.portal().expect("Close org.freedesktop.portal.Request"));
}

TEST_F(PortalTest, ADesktopWithoutThePortalIsTold)
{
    ScreenCastPortal portal(address_);
    const auto outcome = portal.request(10s, 5s);
    EXPECT_EQ(outcome.status, PortalStatus::Missing) << outcome.detail;
    EXPECT_NE(outcome.message.find("no screen sharing"), std::string::npos) << outcome.message;
}

TEST(PortalWithoutBus, NoSessionBusIsToldAsAMissingPortal)
{
    const char* saved = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string keep = saved ? saved : "";
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ScreenCastPortal portal;
    const auto outcome = portal.request(1s, 1s);
    if (saved)
        ::setenv("DBUS_SESSION_BUS_ADDRESS", keep.c_str(), 1);
    EXPECT_EQ(outcome.status, PortalStatus::Missing) << outcome.detail;
    EXPECT_FALSE(outcome.message.empty());
}

} // namespace
