#include "step_timer.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <mutex>

namespace qbc {
namespace {

constexpr int kSteps = 64;

struct Timers {
    std::mutex lock; // the tables are process-wide; keep them coherent across threads
    int count = 0;
    timeval64 start[kSteps];
    timeval64 inter[kSteps];
    timeval64 cumul[kSteps];
};

Timers& timers()
{
    static Timers t;
    return t;
}

timeval64 now()
{
    timespec ts{};
    if (clock_gettime(CLOCK_MONOTONIC, &ts) != 0) {
        std::fprintf(stderr, "Unable to get timer, errno %d\n", errno);
        return {};
    }
    return {int64_t(ts.tv_sec), int32_t(ts.tv_nsec / 1000)};
}

} // namespace

void timeval_sub(const timeval64& a, const timeval64& b, timeval64* out)
{
    timeval64 r{a.sec - b.sec, a.usec - b.usec};
    if (r.usec < 0) {
        r.usec += 1000000;
        r.sec -= 1;
    }
    *out = r;
}

void timeval_add(const timeval64& a, const timeval64& b, timeval64* out)
{
    timeval64 r{a.sec + b.sec, a.usec + b.usec};
    if (r.usec >= 1000000) {
        r.usec -= 1000000;
        r.sec += 1;
    }
    *out = r;
}

void timer_init(int step)
{
    if (step < 0 || step >= kSteps)
        return;
    Timers& t = timers();
    std::lock_guard g(t.lock);
    ++t.count;
    t.cumul[step] = {};
    t.start[step] = now();
    t.inter[step] = t.start[step];
}

void timer_start(int step)
{
    if (step < 0 || step >= kSteps)
        return;
    Timers& t = timers();
    std::lock_guard g(t.lock);
    t.inter[step] = now();
}

void timer_stop(int step)
{
    if (step < 0 || step >= kSteps)
        return;
    Timers& t = timers();
    std::lock_guard g(t.lock);
    timeval64 d;
    timeval_sub(now(), t.inter[step], &d);
    timeval_add(t.cumul[step], d, &t.cumul[step]);
}

void timer_exit(int step)
{
    if (step < 0 || step >= kSteps)
        return;
    Timers& t = timers();
    std::lock_guard g(t.lock);
    timeval64 since;
    timeval_sub(now(), t.start[step], &since);
    std::printf("Step %d took %ld.%06ld seconds on %ld.%06ld\n", step, long(t.cumul[step].sec),
                long(t.cumul[step].usec), long(since.sec), long(since.usec));
    if (t.count > 0)
        --t.count;
}

int timer_active_count()
{
    Timers& t = timers();
    std::lock_guard g(t.lock);
    return t.count;
}

timeval64 timer_cumulated(int step)
{
    if (step < 0 || step >= kSteps)
        return {};
    Timers& t = timers();
    std::lock_guard g(t.lock);
    return t.cumul[step];
}

} // namespace qbc
