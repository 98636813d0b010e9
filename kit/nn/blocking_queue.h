// The framework's blocking queue and the prefetch queue whose places can be reserved before
// their items are ready. Items leave in the order their entries were made; a reserved place at
// the front holds pop back until its item is pushed. Every wait is bounded: pop gives up with
// the kit's exception after its timeout, or when the stop flag it watches is raised.
#pragma once

#include "nn_common.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace caffe
{

// Raised inside a wait whose thread was asked to stop; a worker's loop ends on it quietly.
class ThreadInterrupted : public Error
{
public:
    ThreadInterrupted()
        : Error("thread interrupted")
    {
    }
};

template <typename T> class PrePushBlockingQueue
{
public:
    using Clock = std::chrono::steady_clock;

    void push(const T& item)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            bool found = false;
            for (auto& entry : queue_)
                if (entry.first == item && !entry.second) {
                    entry.second = true;
                    found = true;
                    break;
                }
            if (!found)
                queue_.emplace_back(item, true);
        }
        condition_.notify_all();
    }

    void pre_push(const T& item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        queue_.emplace_back(item, false);
    }

    void remove_pre_pushed(const T& item)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            for (auto it = queue_.begin(); it != queue_.end(); ++it)
                if (it->first == item && !it->second) {
                    queue_.erase(it);
                    goto removed;
                }
            throw Error("error in PrePushBlockingQueue, removing element that was not found");
        }
    removed:
        condition_.notify_all();
    }

    // Waits while the queue is empty or its front is only reserved.
    T pop(const std::string& log_on_wait = "", std::chrono::milliseconds timeout = std::chrono::seconds(60),
        const std::atomic<bool>* stop = nullptr)
    {
        // A worker that waits for its stop request passes no timeout: it waits in slices until then.
        const bool until_stopped = timeout == std::chrono::milliseconds::max() && stop;
        const auto deadline = until_stopped ? Clock::time_point::max() : Clock::now() + timeout;
        std::unique_lock<std::mutex> lock(mutex_);
        while (queue_.empty() || !queue_.front().second) {
            if (stop && stop->load())
                throw ThreadInterrupted();
            if (!log_on_wait.empty() && waits_.fetch_add(1) % 1000 == 0)
                log_info(log_on_wait);
            const auto now = Clock::now();
            if (now >= deadline)
                throw Error("Check failed: queue wait timed out " + log_on_wait);
            // Short slices so a stop request is seen promptly.
            condition_.wait_for(lock, std::min<Clock::duration>(deadline - now, std::chrono::milliseconds(20)));
        }
        T item = queue_.front().first;
        queue_.pop_front();
        return item;
    }

    bool try_pop(T* item)
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (queue_.empty() || !queue_.front().second)
            return false;
        *item = queue_.front().first;
        queue_.pop_front();
        return true;
    }

    size_t size() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return queue_.size();
    }

private:
    mutable std::mutex mutex_;
    std::condition_variable condition_;
    std::deque<std::pair<T, bool>> queue_;
    static inline std::atomic<unsigned long> waits_ { 0 };
};

} // namespace caffe
