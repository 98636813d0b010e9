// The screen-cast portal's exchange against a fake portal on a private bus the test starts: the
// grant, the user's refusal, a request the desktop ends or never answers, replies of the wrong
// shape and a desktop without the portal.
#include "whiteboard/ScreenCastPortal.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono_literals;
using whiteboard::PortalStatus;
using whiteboard::ScreenCastPortal;

namespace {

// A child whose standard output the test reads line by line, each read bounded.
class Child {
public:
    explicit Child(std::vector<std::string> argv)
    {
        int out[2];
        if (::pipe2(out, O_CLOEXEC) != 0)
            return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(out[1], 1);
            std::vector<char*> args;
            for (auto& a : argv)
                args.push_back(a.data());
            args.push_back(nullptr);
            ::execvp(args[0], args.data());
            ::_exit(127);
        }
        ::close(out[1]);
        fd_ = out[0];
    }
    ~Child()
    {
        if (pid_ > 0) {
            ::kill(pid_, SIGTERM);
            ::waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The next line, or empty when none comes within `timeout`.
    std::string line(std::chrono::milliseconds timeout = 10s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        for (;;) {
            const auto nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                std::string l = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return l;
            }
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            pollfd p{fd_, POLLIN, 0};
            if (left.count() <= 0 || ::poll(&p, 1, int(left.count())) <= 0)
                return {};
            char chunk[512];
            const ssize_t n = ::read(fd_, chunk, sizeof chunk);
            if (n <= 0)
                return {};
            buffer_.append(chunk, size_t(n));
        }
    }
    // Reads lines until one is `wanted`; false when it does not come.
    bool expect(const std::string& wanted)
    {
        for (std::string l = line(); !l.empty(); l = line())
            if (l == wanted)
                return true;
        return false;
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    std::string buffer_;
};

class PortalTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char dir[] = "/tmp/solvik-portal-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        dir_ = dir;
        // A bus of the test's own that starts no services: a portal is there only when the test runs one.
        const std::string config = dir_ + "/bus.conf";
        FILE* f = std::fopen(config.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                        " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                        "<busconfig><type>session</type><listen>unix:path=%s/bus</listen>"
                        "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                        "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n",
                     dir_.c_str());
        std::fclose(f);
        bus_ = std::make_unique<Child>(std::vector<std::string>{
            "dbus-daemon", "--config-file=" + config, "--nofork", "--nopidfile", "--print-address=1"});
        address_ = bus_->line();
        ASSERT_FALSE(address_.empty()) << "the private bus did not start";
    }
    void TearDown() override
    {
        portal_.reset();
        bus_.reset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    void startPortal(const std::string& mode)
    {
        portal_ = std::make_unique<Child>(std::vector<std::string>{FAKE_PORTAL, address_, mode});
        ASSERT_EQ(portal_->line(), "ready");
    }

    std::string dir_, address_;
    std::unique_ptr<Child> bus_, portal_;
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
        EXPECT_TRUE(portal_->expect("CreateSession"));
        EXPECT_TRUE(portal_->expect("SelectSources types=1 cursor_mode=2"));
        EXPECT_TRUE(portal_->expect("Start"));
        EXPECT_TRUE(portal_->expect("OpenPipeWireRemote"));
    }
    // Done with it, the program ends the portal session (the desktop's sharing indicator goes).
    EXPECT_TRUE(portal_->expect("Close org.freedesktop.portal.Session"));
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
    EXPECT_NE(outcome.message.find("The screen cannot be recorded"), std::string::npos);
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
    EXPECT_TRUE(portal_->expect("Close org.freedesktop.portal.Request"));
}

TEST_F(PortalTest, CancelEndsAWaitingRequest)
{
    startPortal("silent");
    ScreenCastPortal portal(address_);
    whiteboard::PortalOutcome outcome;
    // The wait is long: only the cancel ends it.
    std::thread asking([&] { outcome = portal.request(10min, 5s); });
    EXPECT_TRUE(portal_->expect("Start"));
    portal.cancel();
    asking.join();
    EXPECT_EQ(outcome.status, PortalStatus::Cancelled) << outcome.detail;
    EXPECT_NE(outcome.message.find("cancelled"), std::string::npos) << outcome.message;
    EXPECT_TRUE(portal_->expect("Close org.freedesktop.portal.Request"));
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
