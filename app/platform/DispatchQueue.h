// Serial queues with labels, named worker threads and "run on the main thread".
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace platform {

using Task = std::function<void()>;

// Sets the calling thread's name as /proc/self/task/*/comm shows it (cut to 15 bytes).
void setCurrentThreadName(const std::string& name);
std::string currentThreadName();

// Starts a thread that carries the given name from its first instruction.
std::thread startNamedThread(std::string name, Task body);

// Joins the thread; called from that very thread (which then holds the last reference to its
// owner and ends right after), detaches it instead. Nothing happens when it is not joinable.
void joinOrDetachSelf(std::thread& thread);

// A serial queue: tasks run one after another, in order, on one named thread.
class DispatchQueue {
public:
    explicit DispatchQueue(std::string label);
    // Runs the tasks already queued, then joins. Destroyed from one of its own tasks (the task
    // held the last reference to the queue's owner), it lets its thread end by itself after that
    // task and drops the tasks not yet started: they were queued for an owner that is gone.
    ~DispatchQueue();
    DispatchQueue(const DispatchQueue&) = delete;
    DispatchQueue& operator=(const DispatchQueue&) = delete;

    const std::string& label() const { return label_; }
    void async(Task task);
    // Runs the task on the queue and waits up to the bound. Called from the queue's own
    // thread it runs inline, so it cannot deadlock. False when the bound passed first (the
    // task then still runs later) or when the queue is shutting down.
    bool sync(Task task, std::chrono::milliseconds bound = std::chrono::seconds(10));
    // Waits until every task queued before the call has run. False when the bound passed.
    bool drain(std::chrono::milliseconds bound);
    bool isCurrent() const;

private:
    // What the thread works on: shared with it, so that it outlives a queue destroyed from one
    // of its own tasks.
    struct State {
        std::mutex mutex;
        std::condition_variable wake;
        std::deque<Task> tasks;
        bool stopping = false;
    };
    static void run(const std::shared_ptr<State>& state);

    std::string label_;
    std::shared_ptr<State> state_;
    std::thread thread_;
};

// The main thread: the one that called MainThread::adopt() (the program's main function, or a
// test). Tasks posted to it run from the Qt event loop of that thread.
namespace MainThread {
void adopt();
bool isCurrent();
// Queues the task for the main thread's event loop; returns at once.
void post(Task task);
// Runs the task on the main thread and waits up to the bound; runs inline on the main thread.
// False when the bound passed first: the task is then dropped if it has not started.
bool runAndWait(Task task, std::chrono::milliseconds bound = std::chrono::seconds(10));
// Runs the task on the main thread and waits for it; runs inline on the main thread. Until the
// task starts, giveUp is asked at least every tenth of a second: once it answers true the task is dropped
// and the call returns false. Once the task has started, the wait for its end is bounded by
// startedBound (false when that passes).
bool runAndWaitUnless(Task task, const std::function<bool()>& giveUp, std::chrono::milliseconds startedBound);
} // namespace MainThread

} // namespace platform
