// The program's demultiplexer and decoders against camsim's RTSP stream on 127.0.0.1.
#include "../../platform/tests/CamsimProcess.h"
#include "preview/WifiStream.h"

#include <gtest/gtest.h>

#include <cmath>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace preview;

namespace {

struct Collector {
    std::mutex m;
    std::condition_variable cv;
    FramePtr firstFrame, lastFrame;
    int frames = 0;
    std::vector<int16_t> pcm;
    bool ended = false;

    WifiStreamHooks hooks()
    {
        WifiStreamHooks h;
        h.showFrame = [this](FramePtr f) {
            std::lock_guard l(m);
            if (!firstFrame)
                firstFrame = f;
            lastFrame = f;
            ++frames;
            cv.notify_all();
        };
        h.isRecording = [] { return true; };
        h.recordAudio = [this](const DecodedAudio& a) {
            std::lock_guard l(m);
            pcm.insert(pcm.end(), a.chunk->samples.begin(), a.chunk->samples.end());
            cv.notify_all();
        };
        h.streamEnded = [this] {
            std::lock_guard l(m);
            ended = true;
            cv.notify_all();
        };
        return h;
    }
    bool waitFor(std::chrono::seconds bound, auto pred)
    {
        std::unique_lock l(m);
        return cv.wait_for(l, bound, pred);
    }
};

// Crossings of zero per second of stereo PCM: twice the tone's frequency.
double toneFrequency(const std::vector<int16_t>& pcm)
{
    int crossings = 0;
    const size_t frames = pcm.size() / 2;
    for (size_t i = 1; i < frames; ++i)
        if ((pcm[2 * (i - 1)] < 0) != (pcm[2 * i] < 0))
            ++crossings;
    return crossings / 2.0 / (double(frames) / 48000.0);
}

double rms(const std::vector<int16_t>& pcm)
{
    double sum = 0;
    for (int16_t s : pcm)
        sum += double(s) * s;
    return pcm.empty() ? 0 : std::sqrt(sum / pcm.size());
}

// One request to the camera's web server on loopback; the reply's status line and body.
std::string httpGet(int port, const std::string& target)
{
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return {};
    timeval tv{5, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (send(fd, request.data(), request.size(), 0) == ssize_t(request.size())) {
            char buf[1024];
            for (ssize_t n; (n = recv(fd, buf, sizeof buf, 0)) > 0;)
                reply.append(buf, size_t(n));
        }
    }
    close(fd);
    return reply;
}

} // namespace

TEST(StreamFromCamsimLifecycle, AResolutionRequestSizesTheNextStream)
{
    CamsimProcess camsim({"--rtsp-port=0", "--size=320x240", "--fps=15", "--no-audio"});
    ASSERT_FALSE(camsim.url().empty());
    ASSERT_GT(camsim.httpPort(), 0);
    // Code 3 is 1024 x 768; a code the camera does not offer is refused and changes nothing.
    EXPECT_NE(httpGet(camsim.httpPort(), "/cgi-bin/camresolution?2").find(" 400 "), std::string::npos);
    EXPECT_NE(httpGet(camsim.httpPort(), "/cgi-bin/camresolution?3").find(" 200 "), std::string::npos);
    EXPECT_NE(httpGet(camsim.httpPort(), "/cgi-bin/camresolution").find("\r\n\r\n3"), std::string::npos);
    Collector c;
    WifiStream stream(1, c.hooks(), HardwareDecoding::Off);
    ASSERT_TRUE(stream.startWifiParseHandlerRunning(camsim.address())) << stream.lastError();
    EXPECT_EQ(stream.videoWidth(), 1024);
    EXPECT_EQ(stream.videoHeight(), 768);
    ASSERT_TRUE(c.waitFor(std::chrono::seconds(20), [&] { return c.firstFrame != nullptr; }));
    EXPECT_EQ(c.firstFrame->width(), 1024);
    EXPECT_EQ(c.firstFrame->height(), 768);
    stream.stopWifiParseHandlerRunning();
}

class StreamFromCamsim : public ::testing::TestWithParam<const char*> {};

TEST_P(StreamFromCamsim, FirstPictureAndSound)
{
    CamsimProcess camsim({"--rtsp-port=0", std::string("--codec=") + GetParam(), "--size=320x240", "--fps=25", "--tone=1000"});
    ASSERT_FALSE(camsim.url().empty()) << "camsim did not start";
    Collector c;
    WifiStream stream(1, c.hooks(), HardwareDecoding::Off);
    ASSERT_TRUE(stream.startWifiParseHandlerRunning(camsim.address())) << stream.lastError();
    EXPECT_EQ(stream.videoWidth(), 320);
    EXPECT_EQ(stream.videoHeight(), 240);
    EXPECT_TRUE(stream.hasAudio());

    ASSERT_TRUE(c.waitFor(std::chrono::seconds(20), [&] { return c.firstFrame != nullptr; })) << "no picture";
    EXPECT_EQ(c.firstFrame->width(), 320);
    EXPECT_EQ(c.firstFrame->height(), 240);

    // Half a second of sound: loud, at the tone's pitch, 48000 Hz stereo.
    ASSERT_TRUE(c.waitFor(std::chrono::seconds(20), [&] { return c.pcm.size() >= 48000; })) << "no sound";
    std::vector<int16_t> pcm;
    {
        std::lock_guard l(c.m);
        pcm = c.pcm;
    }
    EXPECT_GT(rms(pcm), 1000.0);
    EXPECT_NEAR(toneFrequency(pcm), 1000.0, 60.0);
    EXPECT_TRUE(stream.isParseHandlerRunning());
    // Pictures keep coming and carry the stream's time (the first may come before the stream
    // has a clock).
    EXPECT_TRUE(c.waitFor(std::chrono::seconds(20), [&] { return c.frames >= 3 && c.lastFrame->timing.ptsUs != kNoTime; }));
    stream.stopWifiParseHandlerRunning();
    EXPECT_FALSE(stream.isParseHandlerRunning());
}

INSTANTIATE_TEST_SUITE_P(Codecs, StreamFromCamsim, ::testing::Values("h264", "hevc"));

TEST(StreamFromCamsimLifecycle, StopAndRestartTenTimes)
{
    CamsimProcess camsim({"--rtsp-port=0", "--size=320x240", "--fps=25"});
    ASSERT_FALSE(camsim.url().empty());
    Collector c;
    WifiStream stream(1, c.hooks(), HardwareDecoding::Off);
    for (int round = 0; round < 10; ++round) {
        {
            std::lock_guard l(c.m);
            c.firstFrame = nullptr;
        }
        ASSERT_TRUE(stream.startWifiParseHandlerRunning(camsim.address())) << "round " << round << ": " << stream.lastError();
        ASSERT_TRUE(c.waitFor(std::chrono::seconds(20), [&] { return c.firstFrame != nullptr; })) << "round " << round;
        stream.stopWifiParseHandlerRunning();
    }
}

TEST(StreamFromCamsimLifecycle, VideoOnlyStreamPlays)
{
    CamsimProcess camsim({"--rtsp-port=0", "--size=320x240", "--no-audio"});
    ASSERT_FALSE(camsim.url().empty());
    Collector c;
    WifiStream stream(1, c.hooks(), HardwareDecoding::Off);
    ASSERT_TRUE(stream.startWifiParseHandlerRunning(camsim.address())) << stream.lastError();
    EXPECT_FALSE(stream.hasAudio());
    ASSERT_TRUE(c.waitFor(std::chrono::seconds(20), [&] { return c.firstFrame != nullptr; }));
}

TEST(StreamFromCamsimLifecycle, NoCameraGivesUpWithinTheBound)
{
    // Nothing listens on this loopback port: every attempt fails at once and the start gives up.
    Collector c;
    WifiStream stream(1, c.hooks(), HardwareDecoding::Off);
    DemuxerOptions o;
    o.attempts = 2;
    o.attemptTimeout = std::chrono::milliseconds(1500);
    EXPECT_FALSE(stream.startWifiParseHandlerRunning("127.0.0.1:1", o));
    EXPECT_FALSE(stream.lastError().empty());
}

// A slow camera (two pictures a second) takes seconds to probe; a cancel at any moment of the
// open, the probe of its first pictures included, makes it fail and leaves no stream behind.
TEST(StreamFromCamsimLifecycle, ACancelledOpenFailsWhereverItIsCancelled)
{
    CamsimProcess camsim({"--rtsp-port=0", "--size=320x240", "--fps=2", "--no-audio"});
    ASSERT_FALSE(camsim.url().empty());
    for (const int afterMs : {0, 500, 1500, 3000}) {
        JuxAVParseHandler handler(1);
        auto opened = std::async(std::launch::async, [&] { return handler.initWithPath(camsim.url()); });
        std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
        handler.cancel();
        ASSERT_EQ(opened.wait_for(std::chrono::seconds(20)), std::future_status::ready) << afterMs << " ms";
        EXPECT_FALSE(opened.get()) << "cancelled " << afterMs << " ms into the open";
        EXPECT_EQ(handler.getFormatContext(), nullptr) << afterMs << " ms";
    }
}

#include "preview/SessionVideoDecoder.h"

TEST(StreamFromCamsimLifecycle, RecordModeFeedsTheSessionDecoder)
{
    CamsimProcess camsim({"--rtsp-port=0", "--size=320x240"});
    ASSERT_FALSE(camsim.url().empty());
    JuxAVParseHandler handler(2);
    ASSERT_TRUE(handler.initWithPath(camsim.url())) << handler.lastError();
    JuxVideoDecoder decoder;
    std::mutex m;
    std::condition_variable cv;
    FramePtr first;
    bool firstFlag = false;
    int audioRecords = 0;
    decoder.setDelegate([&](FramePtr f, bool isFirst) {
        std::lock_guard l(m);
        if (!first) {
            first = f;
            firstFlag = isFirst;
        }
        cv.notify_all();
    });
    handler.startParseWithCompletionHandler([&](bool, bool isFinish, const JuxParseVideoDataInfo* v, const JuxParseAudioDataInfo* a) {
        if (isFinish)
            return;
        if (v) {
            EXPECT_GT(v->parameterSetsSize, 0);
            EXPECT_EQ(v->codecKind, 0u);
            decoder.startDecodeVideoData(v);
        }
        if (a) {
            EXPECT_EQ(a->sampleRate, 48000);
            std::lock_guard l(m);
            ++audioRecords;
        }
    });
    {
        std::unique_lock l(m);
        ASSERT_TRUE(cv.wait_for(l, std::chrono::seconds(20), [&] { return first != nullptr; }));
        EXPECT_EQ(first->width(), 320);
        EXPECT_EQ(first->height(), 240);
        EXPECT_TRUE(firstFlag);
    }
    handler.stopParse();
    EXPECT_TRUE(handler.waitUntilFinished(std::chrono::seconds(10)));
    EXPECT_EQ(decoder.sessionsBuilt(), 1); // the same parameter sets: one session
}
