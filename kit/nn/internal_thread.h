// Worker threads of the framework: n slots, each started once, each with its own copy of the
// starting thread's settings and a fresh random seed. Stopping raises the slot's stop flag
// (seen by the queue waits) and joins the thread.
#pragma once

#include "blocking_queue.h"
#include "nn_common.h"

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

namespace caffe
{

class InternalThread
{
public:
    explicit InternalThread(int n);
    virtual ~InternalThread();
    InternalThread(const InternalThread&) = delete;
    InternalThread& operator=(const InternalThread&) = delete;

    void StartInternalThread(int index);
    void StartInternalThreads();
    void StopInternalThread(int index);
    void StopInternalThreads();
    bool is_started(int index) const;
    bool must_stop(int index) const;
    const std::atomic<bool>* stop_flag(int index) const;

protected:
    // Runs in the worker of slot `index`; a ThreadInterrupted leaving it ends the worker quietly.
    virtual void InternalThreadEntry(int /*index*/) { }

private:
    void entry(int index, unsigned seed, bool exact);

    // `thread` belongs to the controlling thread (it is written when the worker already runs);
    // the worker asks `started` and `stop`.
    struct Slot {
        std::thread thread;
        std::atomic<bool> started { false };
        std::atomic<bool> stop { false };
    };
    std::vector<std::unique_ptr<Slot>> slots_;
};

} // namespace caffe
