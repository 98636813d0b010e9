#include "platform/DispatchQueue.h"
#include "platform/NotificationCenter.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>

using namespace platform;
using namespace std::chrono_literals;

class NotificationCenterTest : public ::testing::Test {
protected:
    void SetUp() override { MainThread::adopt(); }
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
    NotificationCenter center;
};

TEST_F(NotificationCenterTest, DeliversByNameWithPayload)
{
    int snapshots = 0, other = 0;
    std::string got;
    center.addObserver(this, "event_Snapshot", Delivery::PostingThread, [&](const Notification& n) {
        ++snapshots;
        got = std::any_cast<std::string>(n.userInfo.at("path"));
    });
    center.addObserver(this, "event_Record", Delivery::PostingThread, [&](const Notification&) { ++other; });
    center.post("event_Snapshot", {}, {{"path", std::string("/tmp/a.jpg")}});
    EXPECT_EQ(snapshots, 1);
    EXPECT_EQ(other, 0);
    EXPECT_EQ(got, "/tmp/a.jpg");
}

TEST_F(NotificationCenterTest, MainThreadObserverRunsOnMainThreadWhenPostedFromWorker)
{
    std::thread::id deliveredOn, postedOn;
    center.addObserver(this, "event_X", Delivery::MainThread, [&](const Notification&) {
        deliveredOn = std::this_thread::get_id();
        QCoreApplication::quit();
    });
    std::thread worker([&] {
        postedOn = std::this_thread::get_id();
        center.post("event_X");
    });
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
    app.exec();
    worker.join();
    EXPECT_EQ(deliveredOn, std::this_thread::get_id());
    EXPECT_NE(deliveredOn, postedOn);
}

TEST_F(NotificationCenterTest, PostingThreadObserverRunsOnPoster)
{
    std::thread::id deliveredOn, postedOn;
    center.addObserver(this, "event_Y", Delivery::PostingThread,
                       [&](const Notification&) { deliveredOn = std::this_thread::get_id(); });
    std::thread worker([&] {
        postedOn = std::this_thread::get_id();
        center.post("event_Y");
    });
    worker.join();
    EXPECT_EQ(deliveredOn, postedOn);
}

TEST_F(NotificationCenterTest, ObserverMayRemoveItselfAndOthersDuringDelivery)
{
    int a = 0, b = 0;
    NotificationCenter::Token tokenB = 0;
    NotificationCenter::Token tokenA = center.addObserver(this, "event_Z", Delivery::PostingThread,
                                                          [&](const Notification&) {
                                                              ++a;
                                                              center.removeObserver(tokenA);
                                                              center.removeObserver(tokenB);
                                                          });
    tokenB = center.addObserver(this, "event_Z", Delivery::PostingThread, [&](const Notification&) { ++b; });
    center.post("event_Z");
    center.post("event_Z");
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 0); // removed before its turn in the first delivery
    EXPECT_EQ(center.observerCount("event_Z"), 0u);
}

TEST_F(NotificationCenterTest, RemovedMainThreadObserverIsNotCalledForQueuedPosts)
{
    int calls = 0;
    auto token = center.addObserver(this, "event_Q", Delivery::MainThread, [&](const Notification&) { ++calls; });
    std::thread([&] { center.post("event_Q"); }).join(); // queued for the main loop
    center.removeObserver(token);
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
}

TEST_F(NotificationCenterTest, RemoveWaitsForACallInProgressOnAnotherThread)
{
    std::atomic<bool> inside{false}, finished{false};
    auto token = center.addObserver(this, "event_Slow", Delivery::PostingThread, [&](const Notification&) {
        inside = true;
        std::this_thread::sleep_for(100ms);
        finished = true;
    });
    std::thread poster([&] { center.post("event_Slow"); });
    while (!inside)
        std::this_thread::yield();
    center.removeObserver(token);
    EXPECT_TRUE(finished.load());
    poster.join();
}

TEST_F(NotificationCenterTest, RemoveByOwnerDropsAll)
{
    int calls = 0;
    int owner1 = 0, owner2 = 0;
    center.addObserver(&owner1, "event_A", Delivery::PostingThread, [&](const Notification&) { ++calls; });
    center.addObserver(&owner1, "event_B", Delivery::PostingThread, [&](const Notification&) { ++calls; });
    center.addObserver(&owner2, "event_A", Delivery::PostingThread, [&](const Notification&) { calls += 10; });
    center.removeObserver(&owner1);
    center.post("event_A");
    center.post("event_B");
    EXPECT_EQ(calls, 10);
}

TEST_F(NotificationCenterTest, ConcurrentPostsAndRemovalsAreSafe)
{
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                auto tok = center.addObserver(nullptr, "event_Storm", Delivery::PostingThread,
                                              [&](const Notification&) { ++calls; });
                center.post("event_Storm", t);
                center.removeObserver(tok);
            }
        });
    for (auto& t : threads)
        t.join();
    EXPECT_GE(calls.load(), 800);
    EXPECT_EQ(center.observerCount("event_Storm"), 0u);
}
