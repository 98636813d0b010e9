// Profiling aid: up to 64 numbered steps, each accumulating the time between start and
// stop and printing it, at its end, against the time since it was initialised. Time comes
// from the monotonic clock; no process-wide timer or signal is involved.
#pragma once

#include <cstdint>
#include <ctime>

namespace qbc {

struct timeval64 {
    int64_t sec = 0;
    int32_t usec = 0;
};

void timer_init(int step);
void timer_start(int step);
void timer_stop(int step);
void timer_exit(int step);
int timer_active_count();
timeval64 timer_cumulated(int step);
void timeval_sub(const timeval64& a, const timeval64& b, timeval64* out);
void timeval_add(const timeval64& a, const timeval64& b, timeval64* out);

} // namespace qbc
