#include "platform/DispatchQueue.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <fstream>
#include <vector>

using namespace platform;
using namespace std::chrono_literals;

TEST(DispatchQueue, RunsTasksInOrderOnOneThread)
{
    std::vector<int> order;
    std::thread::id first;
    bool sameThread = true;
    {
        DispatchQueue q("queue_order");
        for (int i = 0; i < 100; ++i)
            q.async([&, i] {
                if (i == 0)
                    first = std::this_thread::get_id();
                sameThread = sameThread && first == std::this_thread::get_id();
                order.push_back(i);
            });
        ASSERT_TRUE(q.drain(5s));
    }
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
    EXPECT_TRUE(sameThread);
}

TEST(DispatchQueue, ThreadCarriesTheLabelInProc)
{
    DispatchQueue q("threadName_Snap");
    std::string comm;
    ASSERT_TRUE(q.sync([&] {
        std::ifstream in("/proc/thread-self/comm");
        std::getline(in, comm);
    }));
    EXPECT_EQ(comm, "threadName_Snap");
}

TEST(DispatchQueue, LongNamesAreCutToTheKernelLimit)
{
    std::string seen;
    auto t = startNamedThread("threadName_WaitForDevices", [&] { seen = currentThreadName(); });
    t.join();
    EXPECT_EQ(seen, std::string("threadName_WaitForDevices").substr(0, 15));
}

TEST(DispatchQueue, SyncFromItsOwnThreadRunsInline)
{
    DispatchQueue q("queue_reentrant");
    bool inner = false;
    ASSERT_TRUE(q.sync([&] { EXPECT_TRUE(q.sync([&] { inner = true; }, 1s)); }, 5s));
    EXPECT_TRUE(inner);
}

TEST(DispatchQueue, SyncGivesUpAfterItsBound)
{
    DispatchQueue q("queue_busy");
    std::atomic<bool> release{false};
    q.async([&] {
        while (!release)
            std::this_thread::yield();
    });
    EXPECT_FALSE(q.sync([] {}, 50ms));
    release = true;
    EXPECT_TRUE(q.drain(5s));
}

TEST(DispatchQueue, DestructionRunsQueuedTasks)
{
    std::atomic<int> ran{0};
    {
        DispatchQueue q("queue_flush");
        for (int i = 0; i < 50; ++i)
            q.async([&] { ++ran; });
    }
    EXPECT_EQ(ran.load(), 50);
}

// An owner whose last reference a task of its own queue holds: the queue is destroyed on its
// own thread when that task's captures go, and the thread must not touch it afterwards (the
// sanitizer build sees a read of the freed queue); the tasks queued behind are dropped.
TEST(DispatchQueue, AQueueDestroyedByItsOwnTaskEndsItsThreadCleanly)
{
    struct Owner {
        DispatchQueue queue{"queue_owner"};
    };
    std::atomic<int> later{0};
    std::promise<void> ended;
    auto gone = ended.get_future();
    {
        auto owner = std::make_shared<Owner>();
        std::mutex gate;
        std::unique_lock hold(gate);
        // The first task waits at the gate, so that the second is queued behind it.
        owner->queue.async([owner, &gate] { std::lock_guard pass(gate); });
        owner->queue.async([&later] { ++later; });
        struct Tell {
            std::promise<void>* p;
            ~Tell() { p->set_value(); }
        };
        owner->queue.async([owner, tell = std::shared_ptr<Tell>(new Tell{&ended})] {});
        owner.reset();
        hold.unlock();
    }
    ASSERT_EQ(gone.wait_for(10s), std::future_status::ready);
    // The owner went with the last task's captures, after the counting task had run.
    EXPECT_EQ(later.load(), 1);
    // And its thread ends by itself.
    auto running = [] {
        for (const auto& t : std::filesystem::directory_iterator("/proc/self/task")) {
            std::ifstream in(t.path() / "comm");
            std::string comm;
            std::getline(in, comm);
            if (comm == "queue_owner")
                return true;
        }
        return false;
    };
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(10ms);
    EXPECT_FALSE(running());
}

class MainThreadTest : public ::testing::Test {
protected:
    void SetUp() override { MainThread::adopt(); }
    int argc = 1;
    char name[8] = "test";
    char* argv[1] = {name};
    QCoreApplication app{argc, argv};
};

TEST_F(MainThreadTest, RunAndWaitIsInlineOnTheMainThread)
{
    bool ran = false;
    EXPECT_TRUE(MainThread::runAndWait([&] { ran = true; }, 10ms));
    EXPECT_TRUE(ran);
}

TEST_F(MainThreadTest, WorkerRunAndWaitRunsOnMainThread)
{
    std::thread::id ranOn;
    bool ok = false;
    auto worker = std::thread([&] {
        ok = MainThread::runAndWait([&] { ranOn = std::this_thread::get_id(); }, 5s);
        MainThread::post([] { QCoreApplication::quit(); });
    });
    QTimer::singleShot(10000, [] { QCoreApplication::quit(); });
    app.exec();
    worker.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(ranOn, std::this_thread::get_id());
}

TEST_F(MainThreadTest, APostedTaskSeesWhatItsPosterWroteBeforePosting)
{
    // Plain data written by the poster and read by the task: Qt's queue orders the two. The
    // main thread is told the task is queued through a relaxed flag, which orders nothing, and
    // it is not asleep in its loop (no wake-up to order them either): in a ThreadSanitizer build
    // only the hand-over that post() marks keeps this from being reported as a race.
    struct Note {
        int number = 0;
        std::string text;
    };
    auto note = std::make_unique<Note>();
    std::atomic<bool> queued{false};
    bool ran = false; // main thread only
    std::thread worker([&] {
        note->number = 42;
        note->text = "written before posting";
        MainThread::post([&note, &ran] {
            ran = true;
            note->number += 1;
            note->text += ", read on the main thread";
        });
        queued.store(true, std::memory_order_relaxed);
    });
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (!queued.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    ASSERT_TRUE(queued.load(std::memory_order_relaxed));
    while (!ran && std::chrono::steady_clock::now() < deadline)
        QCoreApplication::processEvents();
    ASSERT_TRUE(ran);
    worker.join();
    EXPECT_EQ(note->number, 43);
    EXPECT_EQ(note->text, "written before posting, read on the main thread");
}

TEST_F(MainThreadTest, RunAndWaitIsBoundedWhenTheMainThreadIsBusy)
{
    // The main thread never spins its loop here: the worker gives up and the task is dropped.
    std::atomic<bool> ran{false};
    bool ok = true;
    std::thread([&] { ok = MainThread::runAndWait([&] { ran = true; }, 50ms); }).join();
    EXPECT_FALSE(ok);
    QCoreApplication::processEvents();
    EXPECT_FALSE(ran.load());
}
