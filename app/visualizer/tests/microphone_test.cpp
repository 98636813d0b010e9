// The microphone on a sound server of the test's own: a source that delivers its sound in
// bursts of two seconds (a sine source) and one that delivers every 20 ms.
#include "visualizer/Microphone.h"

#include "sound_server.h"
#include "tool_run.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

using namespace visualizer;

namespace {

struct Block {
    int64_t pts;
    int64_t frames;
    int64_t arrived;
};

} // namespace

// Every block's time lies on one line with the stream's sample count (the stream has no gaps),
// and no sample is stamped later than it arrived: the sound keeps its place against the
// pictures whether the source delivers sound as it comes or seconds at a time (stamped "now
// less its length", a burst's blocks would all crowd at its arrival).
TEST(Microphone, BlocksAreTimedAlongTheStreamWhateverTheSourceDelivers)
{
    capture_test::TempFolder folder;
    capture_test::SoundServer server(folder.path());
    ASSERT_TRUE(server.start({{"steady", 440}}, {{"bursts", 440}}));
    for (const char* source : {"steady.monitor", "bursts"}) {
        SCOPED_TRACE(source);
        std::mutex m;
        std::condition_variable cv;
        std::vector<Block> blocks;
        int64_t frames = 0;
        Microphone mic;
        mic.setSource(source);
        ASSERT_TRUE(mic.start([&](std::shared_ptr<const std::vector<int16_t>> s, int channels, int rate, int64_t pts) {
            ASSERT_EQ(rate, 48000);
            std::lock_guard lock(m);
            blocks.push_back({pts, int64_t(s->size()) / channels, monotonicMicros()});
            frames += blocks.back().frames;
            cv.notify_all();
        })) << mic.error();
        {
            // Five seconds of sound: at least two of the sine source's bursts.
            std::unique_lock lock(m);
            ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(20), [&] { return frames >= 5 * 48000; }));
        }
        mic.stop();
        ASSERT_GT(blocks.size(), 3u);
        int64_t total = 0;
        for (const Block& b : blocks)
            total += b.frames;
        // The line as the whole stream bounds it: the last block's start less what came before.
        const int64_t start = blocks.back().pts - (total - blocks.back().frames) * 1000000 / 48000;
        int64_t before = 0;
        for (const Block& b : blocks) {
            EXPECT_LE(b.pts + b.frames * 1000000 / 48000, b.arrived + 1000) << "a sample stamped after it came";
            // What the server held at the connection comes at once and is only known to be
            // older than its arrival once it has all come; from then on every block is on the line.
            if (b.arrived - blocks[0].arrived > 100000) {
                EXPECT_NEAR(double(b.pts), double(start + before * 1000000 / 48000), 50000.0)
                    << "block after " << before << " frames";
            }
            before += b.frames;
        }
    }
}
