// Camera replies that never end, drip, or lie cost bounded memory and time: the reader keeps
// to its limits, every request ends within its time limit and closes its connection, and a
// channel going away abandons its requests at once.
#include "FakeCameraServer.h"
#include "devices/CameraHttp.h"
#include "devices/DeviceConfig.h"
#include "devices/KestalCOM.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <future>

using namespace devices;
using devices_test::FakeCameraServer;
using devices_test::Misbehaviour;

namespace {

long peakResidentKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

} // namespace

TEST(HttpReplyReader, ReadsWholeRepliesAndRefusesBrokenOnes)
{
    using S = HttpReplyReader::State;
    struct Case {
        const char* name;
        std::string bytes;
        bool closeAfter; // the peer closes after the bytes
        S state;
        int status;
        std::string body;
    } cases[] = {
        {"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello", false, S::Done, 200, "hello"},
        {"length, bytes after it ignored", "HTTP/1.1 200 OK\r\ncontent-length: 2\r\n\r\nhello", false, S::Done, 200, "he"},
        {"zero length", "HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n", false, S::Done, 404, ""},
        {"to the close", "HTTP/1.1 200 OK\r\nX: y\r\n\r\nabc", true, S::Done, 200, "abc"},
        {"to the close, still open", "HTTP/1.1 200 OK\r\n\r\nabc", false, S::Reading, 200, "abc"},
        {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n2;x=1\r\nde\r\n0\r\n\r\n", false,
         S::Done, 200, "abcde"},
        {"chunked with a trailer", "HTTP/1.1 200 OK\r\nTransfer-Encoding: Chunked\r\n\r\n1\r\nz\r\n0\r\nT: 1\r\n\r\n", false,
         S::Done, 200, "z"},
        {"chunked, last chunk missing", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n", true, S::Failed, 200, ""},
        {"chunk longer than its size", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n1\r\nabc\r\n0\r\n\r\n", false,
         S::Failed, 200, ""},
        {"chunk size not hex", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n", false, S::Failed, 200, ""},
        {"chunk beyond the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n10001\r\n", false, S::Failed, 200, ""},
        {"length beyond the limit", "HTTP/1.1 200 OK\r\nContent-Length: 65537\r\n\r\n", false, S::Failed, 200, ""},
        {"length of 30 digits", "HTTP/1.1 200 OK\r\nContent-Length: 999999999999999999999999999999\r\n\r\n", false, S::Failed,
         200, ""},
        {"two lengths that differ", "HTTP/1.1 200 OK\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\n", false, S::Failed, 200, ""},
        {"short of its length at the close", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc", true, S::Failed, 200, ""},
        {"closed in the headers", "HTTP/1.1 200 OK\r\nX: y", true, S::Failed, 0, ""},
        {"no status line", "hello\r\n\r\n", false, S::Failed, 0, ""},
        {"status not a number", "HTTP/1.1 2x0 OK\r\n\r\n", false, S::Failed, 0, ""},
        {"header without colon", "HTTP/1.1 200 OK\r\nnonsense\r\n\r\n", false, S::Failed, 200, ""},
        {"unknown transfer encoding", "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\n\r\n", false, S::Failed, 200, ""},
        {"headers beyond the limit", "HTTP/1.1 200 OK\r\n" + std::string(2000, 'h'), false, S::Failed, 0, ""},
        {"headers of the limit, blank line included", "HTTP/1.1 200 OK\r\nX: " + std::string(1000, 'h') + "\r\n\r\n", true,
         S::Done, 200, ""},
        {"headers a byte beyond the limit", "HTTP/1.1 200 OK\r\nX: " + std::string(1001, 'h') + "\r\n\r\n", true,
         S::Failed, 0, ""},
        {"body to the close beyond the limit", "HTTP/1.1 200 OK\r\n\r\n" + std::string(65537, 'b'), false, S::Failed, 200, ""},
    };
    constexpr size_t kBody = 65536, kHeader = 1024;
    for (const Case& c : cases) {
        for (bool byteByByte : {false, true}) {
            HttpReplyReader r(kBody, kHeader);
            if (byteByByte)
                for (char ch : c.bytes)
                    r.feed(&ch, 1);
            else
                r.feed(c.bytes.data(), c.bytes.size());
            if (c.closeAfter)
                r.closed();
            const std::string what = std::string(c.name) + (byteByByte ? " (byte by byte)" : "");
            EXPECT_EQ(r.state(), c.state) << what << ": " << r.error();
            if (c.state != S::Failed) {
                EXPECT_EQ(r.status(), c.status) << what;
                EXPECT_EQ(r.body(), c.body) << what;
            } else {
                EXPECT_FALSE(r.error().empty()) << what;
                EXPECT_TRUE(r.body().empty()) << what;
            }
        }
    }
}

// Each reply is given 1.5 s. The whole table's peak memory stays within 32 MB of where it
// began (a reply read without a limit runs to gigabytes in that time on loopback).
TEST(CameraGet, MisbehavingCamerasCostBoundedMemoryAndCloseTheirConnection)
{
    struct Case {
        Misbehaviour mode;
        bool ok;
    } cases[] = {
        {Misbehaviour::Proper, true},          {Misbehaviour::EndlessBody, false},  {Misbehaviour::EndlessHeaders, false},
        {Misbehaviour::SlowDrip, false},       {Misbehaviour::SlowHeaders, false},  {Misbehaviour::LongerLength, false},
        {Misbehaviour::ShortClose, false},     {Misbehaviour::HugeLength, false},   {Misbehaviour::EndlessChunks, false},
        {Misbehaviour::Silent, false},
    };
    const long before = peakResidentKiB();
    for (const Case& c : cases) {
        FakeCameraServer server(c.mode);
        ASSERT_NE(server.port(), 0);
        const CameraReply reply = cameraGet("127.0.0.1", server.port(), "/cgi-bin/camproperty?id=9963776",
                                            std::chrono::milliseconds(1500));
        EXPECT_EQ(reply.ok, c.ok) << nameOf(c.mode) << ": " << reply.error;
        if (c.ok) {
            EXPECT_EQ(reply.body, "<9963776>42</9963776>");
        } else {
            EXPECT_FALSE(reply.error.empty()) << nameOf(c.mode);
            EXPECT_TRUE(reply.body.empty()) << nameOf(c.mode);
        }
        EXPECT_TRUE(server.waitClientClosed(1, std::chrono::seconds(10))) << nameOf(c.mode) << ": the connection stayed open";
        EXPECT_EQ(server.connections(), 1) << nameOf(c.mode);
    }
    const long grownKiB = peakResidentKiB() - before;
    EXPECT_LT(grownKiB, 32 * 1024) << "peak memory grew by " << grownKiB << " KiB";
    RecordProperty("peak_growth_kib", std::to_string(grownKiB));
}

TEST(CameraGet, ACancelledRequestEndsAtOnceAndClosesItsConnection)
{
    for (Misbehaviour mode : {Misbehaviour::SlowDrip, Misbehaviour::SlowHeaders, Misbehaviour::Silent}) {
        FakeCameraServer server(mode);
        CancelToken cancel;
        auto request = std::async(std::launch::async, [&] {
            return cameraGet("127.0.0.1", server.port(), "/cgi-bin/camquery", std::chrono::seconds(60), &cancel);
        });
        ASSERT_TRUE(server.waitConnections(1, std::chrono::seconds(5)));
        cancel.cancel();
        ASSERT_EQ(request.wait_for(std::chrono::seconds(2)), std::future_status::ready) << nameOf(mode);
        const CameraReply reply = request.get();
        EXPECT_FALSE(reply.ok);
        EXPECT_EQ(reply.error, "cancelled");
        EXPECT_TRUE(server.waitClientClosed(1, std::chrono::seconds(5))) << nameOf(mode);
        // A cancelled token refuses every later request without connecting.
        EXPECT_FALSE(cameraGet("127.0.0.1", server.port(), "/", std::chrono::seconds(60), &cancel).ok);
        EXPECT_EQ(server.connections(), 1);
    }
}

namespace {

struct PortConfig {
    DeviceLinkConfig saved = deviceLinkConfig();
    PortConfig(uint16_t port, std::chrono::milliseconds timeout)
    {
        DeviceLinkConfig c = saved;
        c.httpPort = port;
        c.httpTimeout = timeout;
        setDeviceLinkConfig(c);
    }
    ~PortConfig() { setDeviceLinkConfig(saved); }
};

} // namespace

TEST(KestalCOM, ARequestToACameraThatDoesNotAnswerEndsWithinItsLimitAndIsKnownAsUnanswered)
{
    for (Misbehaviour mode : {Misbehaviour::EndlessBody, Misbehaviour::EndlessHeaders, Misbehaviour::EndlessChunks}) {
        FakeCameraServer server(mode);
        PortConfig config(server.port(), std::chrono::milliseconds(800));
        KestalCOM k;
        k.setStr_ip_address("127.0.0.1");
        k.nBrightness = 7;
        EXPECT_EQ(k.GetBrightness(), 7) << nameOf(mode); // the field stays
        EXPECT_TRUE(k.isBrightnessComplete);
        EXPECT_FALSE(k.answering()) << nameOf(mode);
        EXPECT_TRUE(server.waitClientClosed(1, std::chrono::seconds(5))) << nameOf(mode);
    }
    FakeCameraServer proper(Misbehaviour::Proper);
    PortConfig config(proper.port(), std::chrono::milliseconds(800));
    KestalCOM k;
    k.setStr_ip_address("127.0.0.1");
    EXPECT_EQ(k.GetBrightness(), 42);
    EXPECT_TRUE(k.answering());
}

// The program quitting while a request waits on a camera with a long time limit: the channel's
// end abandons it, and the camera sees its connection closed.
TEST(KestalCOM, GoingAwayNeverWaitsOnTheCamera)
{
    for (Misbehaviour mode : {Misbehaviour::SlowDrip, Misbehaviour::SlowHeaders, Misbehaviour::Silent}) {
        FakeCameraServer server(mode);
        PortConfig config(server.port(), std::chrono::seconds(60));
        auto k = std::make_unique<KestalCOM>();
        k->setStr_ip_address("127.0.0.1");
        k->Kestal_GetBrightness();
        k->async([](KestalCOM& c) { c.GetFocus(); }); // one more waits behind it on the channel's queue
        ASSERT_TRUE(server.waitConnections(1, std::chrono::seconds(5)));
        auto gone = std::async(std::launch::async, [&] { k.reset(); });
        ASSERT_EQ(gone.wait_for(std::chrono::seconds(2)), std::future_status::ready) << nameOf(mode);
        EXPECT_TRUE(server.waitClientClosed(server.connections(), std::chrono::seconds(5))) << nameOf(mode);
    }
}

TEST(KestalCOM, AbandonedRequestsEndAndLaterOnesRunAsUsual)
{
    FakeCameraServer drip(Misbehaviour::SlowDrip);
    PortConfig config(drip.port(), std::chrono::seconds(60));
    KestalCOM k;
    k.setStr_ip_address("127.0.0.1");
    auto waiting = std::async(std::launch::async, [&] { return k.GetBrightness(); });
    EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
    k.abandonRequests();
    ASSERT_EQ(waiting.wait_for(std::chrono::seconds(2)), std::future_status::ready);
    EXPECT_FALSE(k.answering());
    EXPECT_TRUE(drip.waitClientClosed(1, std::chrono::seconds(5)));

    FakeCameraServer proper(Misbehaviour::Proper);
    PortConfig again(proper.port(), std::chrono::seconds(5));
    EXPECT_EQ(k.GetBrightness(), 42);
    EXPECT_TRUE(k.answering());
}
