#include "DispatchQueue.h"

#include "ThreadHandover.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <future>
#include <pthread.h>

namespace platform {

void setCurrentThreadName(const std::string& name)
{
    // The kernel keeps 15 bytes and a terminator.
    pthread_setname_np(pthread_self(), name.substr(0, 15).c_str());
}

std::string currentThreadName()
{
    char buf[32] = {};
    pthread_getname_np(pthread_self(), buf, sizeof buf);
    return buf;
}

std::thread startNamedThread(std::string name, Task body)
{
    return std::thread([name = std::move(name), body = std::move(body)] {
        setCurrentThreadName(name);
        body();
    });
}

void joinOrDetachSelf(std::thread& thread)
{
    if (!thread.joinable())
        return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();
    else
        thread.join();
}

DispatchQueue::DispatchQueue(std::string label) : label_(std::move(label)), state_(std::make_shared<State>())
{
    thread_ = startNamedThread(label_, [state = state_] { run(state); });
}

DispatchQueue::~DispatchQueue()
{
    std::deque<Task> dropped; // destroyed after the lock: their captures may hold anything
    {
        std::lock_guard lock(state_->mutex);
        state_->stopping = true;
        if (isCurrent())
            dropped.swap(state_->tasks);
    }
    state_->wake.notify_all();
    joinOrDetachSelf(thread_); // a queue may be destroyed from one of its own tasks
}

void DispatchQueue::async(Task task)
{
    {
        std::lock_guard lock(state_->mutex);
        state_->tasks.push_back(std::move(task));
    }
    state_->wake.notify_one();
}

bool DispatchQueue::sync(Task task, std::chrono::milliseconds bound)
{
    if (isCurrent()) {
        task();
        return true;
    }
    auto done = std::make_shared<std::promise<void>>();
    auto future = done->get_future();
    {
        std::lock_guard lock(state_->mutex);
        if (state_->stopping)
            return false;
        state_->tasks.push_back([task = std::move(task), done] {
            task();
            done->set_value();
        });
    }
    state_->wake.notify_one();
    return future.wait_for(bound) == std::future_status::ready;
}

bool DispatchQueue::drain(std::chrono::milliseconds bound)
{
    return sync([] {}, bound);
}

bool DispatchQueue::isCurrent() const { return thread_.get_id() == std::this_thread::get_id(); }

void DispatchQueue::run(const std::shared_ptr<State>& s)
{
    for (;;) {
        Task task;
        {
            std::unique_lock lock(s->mutex);
            s->wake.wait(lock, [&] { return s->stopping || !s->tasks.empty(); });
            if (s->tasks.empty())
                return; // stopping, and nothing left
            task = std::move(s->tasks.front());
            s->tasks.pop_front();
        }
        task();
        // The task's captures go here, on this thread: the last of them may own (and so destroy)
        // the queue, which is why nothing here reads the queue object itself.
        task = nullptr;
    }
}

namespace MainThread {

namespace {
std::atomic<std::thread::id> mainId{std::this_thread::get_id()};
}

void adopt() { mainId = std::this_thread::get_id(); }

bool isCurrent() { return mainId.load() == std::this_thread::get_id(); }

void post(Task task)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no event loop any more: nothing would ever run it
    QMetaObject::invokeMethod(app, Handover(std::move(task)), Qt::QueuedConnection);
}

bool runAndWait(Task task, std::chrono::milliseconds bound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    return runAndWaitUnless(
        std::move(task), [deadline] { return std::chrono::steady_clock::now() >= deadline; }, bound);
}

bool runAndWaitUnless(Task task, const std::function<bool()>& giveUp, std::chrono::milliseconds startedBound)
{
    if (isCurrent()) {
        task();
        return true;
    }
    struct State {
        std::mutex mutex;
        std::condition_variable cv;
        bool started = false, finished = false, abandoned = false;
    };
    auto state = std::make_shared<State>();
    post([state, task = std::move(task)] {
        {
            std::lock_guard lock(state->mutex);
            if (state->abandoned)
                return;
            state->started = true;
        }
        state->cv.notify_all();
        task();
        {
            std::lock_guard lock(state->mutex);
            state->finished = true;
        }
        state->cv.notify_all();
    });
    constexpr std::chrono::milliseconds kGiveUpPoll(100);
    const auto poll = std::min(kGiveUpPoll, startedBound);
    std::unique_lock lock(state->mutex);
    while (!state->cv.wait_for(lock, poll, [&] { return state->started; })) {
        // Asked without the lock: giveUp may take locks of its own.
        lock.unlock();
        const bool stop = giveUp && giveUp();
        lock.lock();
        if (stop && !state->started) {
            state->abandoned = true;
            return false;
        }
    }
    // It has started: the caller's data is in use, so wait for the end (still bounded).
    return state->cv.wait_for(lock, startedBound, [&] { return state->finished; });
}

} // namespace MainThread

} // namespace platform
