#include "preview/AudioQueuePlayer.h"
#include "preview/FrameSorter.h"

#include <gtest/gtest.h>

using namespace preview;

TEST(AudioBufferPool, NodesMoveBetweenTheLists)
{
    JuxCustomQueueProcess pool;
    EXPECT_EQ(pool.freeCount(), 80);
    JuxCustomQueueNode* a = pool.dequeueNode(pool.freeQueue());
    JuxCustomQueueNode* b = pool.dequeueNode(pool.freeQueue());
    pool.enqueueNode(pool.workQueue(), a);
    pool.enqueueNode(pool.workQueue(), b);
    EXPECT_EQ(pool.dequeueNode(pool.workQueue()), a); // work list: first in, first out
    EXPECT_EQ(pool.dequeueNode(pool.workQueue()), b);
    pool.enqueueNode(pool.freeQueue(), a);
    pool.enqueueNode(pool.freeQueue(), b);
    EXPECT_EQ(pool.dequeueNode(pool.freeQueue()), b); // free list: the node returned last comes first
    pool.enqueueNode(pool.freeQueue(), b);
    EXPECT_EQ(pool.freeCount(), 80);
    EXPECT_EQ(pool.dequeueNode(pool.workQueue()), nullptr);
    pool.enqueueNode(nullptr, a); // harmless

    for (int i = 0; i < 80; ++i)
        EXPECT_TRUE(pool.appendPcm(reinterpret_cast<const uint8_t*>("ab"), 2));
    EXPECT_FALSE(pool.appendPcm(reinterpret_cast<const uint8_t*>("ab"), 2)); // the pool never grows
}

TEST(AudioQueuePlayer, RefillFromTheWorkListOrSilence)
{
    JuxAudioQueuePlayer player(2);
    ASSERT_TRUE(player.configureAudioPlayerWithAudioFormat({}, 4096, AudioSink::Silent));
    std::vector<uint8_t> buffer;
    player.receiveAudioDataWithAudioQueueBuffer(buffer);
    EXPECT_EQ(buffer, std::vector<uint8_t>(4096, 0));

    std::vector<uint8_t> pcm(1000, 7);
    auto& pool = player.audioBufferQueue();
    ASSERT_TRUE(pool.appendPcm(pcm.data(), pcm.size()));
    EXPECT_EQ(pool.freeCount(), 79);
    player.receiveAudioDataWithAudioQueueBuffer(buffer);
    EXPECT_EQ(buffer, pcm);
    EXPECT_EQ(pool.freeCount(), 80);
}

TEST(AudioQueuePlayer, LifecycleMessages)
{
    JuxAudioQueuePlayer player(3);
    player.startAudioPlayer();
    EXPECT_EQ(player.lastMessage(), "Audio Player: start audio player failed, not init !");
    player.stopAudioPlayer();
    EXPECT_EQ(player.lastMessage(), "Audio Player: Stop recorder repeat ");
    ASSERT_TRUE(player.configureAudioPlayerWithAudioFormat({}, 4096, AudioSink::Silent));
    player.startAudioPlayer();
    EXPECT_TRUE(player.isRunning());
    player.startAudioPlayer();
    EXPECT_EQ(player.lastMessage(), "Audio Player: the player is running !");
    player.pauseAudioPlayer();
    EXPECT_FALSE(player.isRunning());
    player.resumeAudioPlayer();
    EXPECT_TRUE(player.isRunning());
    player.freeAudioPlayer();
    EXPECT_FALSE(player.isRunning());
    EXPECT_EQ(player.lastMessage(), "Audio Player: free AudioQueue successful.");
    EXPECT_EQ(&JuxAudioQueuePlayer::getInstance(1), &JuxAudioQueuePlayer::getInstance(1));
    EXPECT_NE(&JuxAudioQueuePlayer::getInstance(1), &JuxAudioQueuePlayer::getInstance(2));
}

TEST(AudioQueuePlayer, BufferSizeForADuration)
{
    AudioStreamDescription pcm48;
    AudioStreamDescription pcm44;
    pcm44.sampleRate = 44100;
    AudioStreamDescription aac;
    aac.bytesPerFrame = 0;
    aac.bytesPerPacket = 0;
    aac.framesPerPacket = 1024;
    EXPECT_EQ(JuxAudioQueuePlayer::computeRecordBufferSizeFrom(pcm48, 0.5f), 96000);
    EXPECT_EQ(JuxAudioQueuePlayer::computeRecordBufferSizeFrom(pcm44, 0.01f), 1764);
    EXPECT_EQ(JuxAudioQueuePlayer::computeRecordBufferSizeFrom(aac, 0.01f, 1536), 1536); // 480 frames: 0 packets -> 1
}

TEST(FrameSorter, BatchesOfFourInPresentationOrder)
{
    auto frame = [](int64_t ms, uint64_t id) {
        auto f = std::make_shared<Frame>(1, 1);
        f->timing.ptsUs = ms * 1000;
        f->sequence = id;
        return FramePtr(f);
    };
    struct Case {
        std::vector<int64_t> ms;
        std::vector<uint64_t> order; // ids handed on (id = position added, from 1)
    } cases[] = {
        {{40, 10, 30, 20}, {2, 4, 3, 1}},
        {{10, 10, 5, 10}, {3, 2, 1, 4}}, // ties: A 10, B 10, C 5, D 10 -> C, B, A, D
        {{1, 2, 3}, {}},                 // three: nothing yet
        {{5, 4, 3, 2, 1}, {4, 3, 2, 1}}, // the fifth starts a new batch
    };
    for (const auto& c : cases) {
        JuxSortFrameHandler sorter;
        std::vector<uint64_t> out;
        sorter.setDelegate([&](const FramePtr& f) { out.push_back(f->sequence); });
        std::vector<std::weak_ptr<const Frame>> held;
        for (size_t i = 0; i < c.ms.size(); ++i) {
            auto f = frame(c.ms[i], i + 1);
            held.push_back(f);
            sorter.addDataToLinkList(f);
        }
        EXPECT_EQ(out, c.order);
        if (c.ms.size() >= 4) {
            EXPECT_TRUE(held[0].expired()); // handed-on frames are released
        }
    }
    auto a = std::make_shared<Frame>(1, 1);
    a->timing.ptsUs = 10000400;
    auto b = std::make_shared<Frame>(1, 1);
    b->timing.ptsUs = 10000900;
    EXPECT_EQ(JuxSortFrameHandler::getPTS(a), JuxSortFrameHandler::getPTS(b));
}
