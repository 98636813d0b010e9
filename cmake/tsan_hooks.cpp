// Linked into every program of a ThreadSanitizer build.
//
// OpenCV's parallel loops run on oneTBB's
// threads, and the hand-over of a loop's work to them happens inside uninstrumented code: the
// run time would report every picture handed to such a loop as raced. Where OpenCV is loaded,
// its loops run on the calling thread instead (its results do not depend on the thread count).
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <time.h>

#include <cstring>
#include <string>

// The run time sees pthread_mutex_timedlock but not pthread_mutex_clocklock, which libstdc++'s
// timed mutexes call for a steady-clock wait (try_lock_for): a lock it never saw, then "unlock of
// an unlocked mutex". These take the same wait through the calls it sees, their deadline moved
// onto the real-time clock.
namespace
{

timespec realtime_deadline(clockid_t clock, const timespec* at)
{
    timespec now_clock {}, now_real {};
    clock_gettime(clock, &now_clock);
    clock_gettime(CLOCK_REALTIME, &now_real);
    long long ns = (at->tv_sec - now_clock.tv_sec) * 1000000000LL + (at->tv_nsec - now_clock.tv_nsec);
    if (ns < 0)
        ns = 0;
    ns += now_real.tv_nsec;
    return timespec { now_real.tv_sec + time_t(ns / 1000000000LL), long(ns % 1000000000LL) };
}

} // namespace

extern "C" int pthread_mutex_clocklock(pthread_mutex_t* mutex, clockid_t clock, const timespec* at)
{
    const timespec deadline = clock == CLOCK_REALTIME ? *at : realtime_deadline(clock, at);
    return pthread_mutex_timedlock(mutex, &deadline);
}

extern "C" int pthread_rwlock_clockrdlock(pthread_rwlock_t* lock, clockid_t clock, const timespec* at)
{
    const timespec deadline = clock == CLOCK_REALTIME ? *at : realtime_deadline(clock, at);
    return pthread_rwlock_timedrdlock(lock, &deadline);
}

extern "C" int pthread_rwlock_clockwrlock(pthread_rwlock_t* lock, clockid_t clock, const timespec* at)
{
    const timespec deadline = clock == CLOCK_REALTIME ? *at : realtime_deadline(clock, at);
    return pthread_rwlock_timedwrlock(lock, &deadline);
}

namespace
{

int find_opencv_core(struct dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/libopencv_core.so")) {
        *static_cast<std::string*>(data) = info->dlpi_name;
        return 1;
    }
    return 0;
}

__attribute__((constructor)) void run_opencv_loops_on_the_calling_thread()
{
    std::string path;
    dl_iterate_phdr(find_opencv_core, &path);
    if (path.empty())
        return;
    void* core = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!core)
        return;
    using SetNumThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetNumThreads>(dlsym(core, "_ZN2cv13setNumThreadsEi")))
        set(0);
    dlclose(core);
}

} // namespace
