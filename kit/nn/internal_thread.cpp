#include "internal_thread.h"

#include "math_functions.h"

namespace caffe
{

InternalThread::InternalThread(int n)
{
    NN_CHECK_GE(n, 1, "a thread group needs at least one thread");
    for (int i = 0; i < n; ++i)
        slots_.push_back(std::make_unique<Slot>());
}

InternalThread::~InternalThread()
{
    for (size_t i = 0; i < slots_.size(); ++i) {
        slots_[i]->stop = true;
        if (slots_[i]->thread.joinable())
            slots_[i]->thread.join();
        slots_[i]->started = false;
    }
}

bool InternalThread::is_started(int index) const
{
    NN_CHECK(index >= 0 && size_t(index) < slots_.size(), "no thread slot " << index);
    return slots_[size_t(index)]->started.load();
}

bool InternalThread::must_stop(int index) const
{
    NN_CHECK(index >= 0 && size_t(index) < slots_.size(), "no thread slot " << index);
    return slots_[size_t(index)]->started.load() && slots_[size_t(index)]->stop.load();
}

const std::atomic<bool>* InternalThread::stop_flag(int index) const
{
    NN_CHECK(index >= 0 && size_t(index) < slots_.size(), "no thread slot " << index);
    return &slots_[size_t(index)]->stop;
}

void InternalThread::StartInternalThread(int index)
{
    NN_CHECK(!is_started(index), "Threads should persist and not be restarted.");
    Slot& slot = *slots_[size_t(index)];
    slot.stop = false;
    const unsigned seed = caffe_rng_rand();
    const bool exact = Caffe::exact_activations();
    slot.started = true;
    try {
        slot.thread = std::thread(&InternalThread::entry, this, index, seed, exact);
    } catch (const std::exception& e) {
        slot.started = false;
        NN_FATAL("Thread exception: " << e.what());
    }
}

void InternalThread::StartInternalThreads()
{
    for (size_t i = 0; i < slots_.size(); ++i)
        StartInternalThread(int(i));
}

void InternalThread::entry(int index, unsigned seed, bool exact)
{
    Caffe::set_random_seed(seed);
    Caffe::set_exact_activations(exact);
    try {
        InternalThreadEntry(index);
    } catch (const ThreadInterrupted&) {
    } catch (const std::exception& e) {
        log_info(std::string("worker thread ended: ") + e.what());
    }
}

void InternalThread::StopInternalThread(int index)
{
    if (!is_started(index))
        return;
    Slot& slot = *slots_[size_t(index)];
    slot.stop = true;
    slot.thread.join();
    slot.started = false;
}

void InternalThread::StopInternalThreads()
{
    for (size_t i = 0; i < slots_.size(); ++i)
        StopInternalThread(int(i));
}

} // namespace caffe
