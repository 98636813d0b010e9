// Linked into every program of a ThreadSanitizer build.
//
// OpenCV's parallel loops run on oneTBB's
// threads, and the hand-over of a loop's work to them happens inside uninstrumented code: the
// run time would report every picture handed to such a loop as raced. Where OpenCV is loaded,
// at start or later with a module the program opens (qune-ocr opens the kit by its path), its
// loops run on the calling thread instead (its results do not depend on the thread count).
#include <dlfcn.h>
#include <link.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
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

using Dlopen = void* (*)(const char*, int);

Dlopen next_dlopen()
{
    static const Dlopen next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    return next;
}

std::atomic<bool> opencv_loops_set { false };

void run_opencv_loops_on_the_calling_thread()
{
    if (opencv_loops_set.load())
        return;
    std::string path;
    dl_iterate_phdr(find_opencv_core, &path);
    if (path.empty())
        return;
    void* core = next_dlopen()(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!core)
        return;
    using SetNumThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetNumThreads>(dlsym(core, "_ZN2cv13setNumThreadsEi"))) {
        set(0);
        opencv_loops_set.store(true);
    }
    dlclose(core);
}

__attribute__((constructor)) void run_opencv_loops_on_the_calling_thread_at_start()
{
    run_opencv_loops_on_the_calling_thread();
}

} // namespace

// Every module the program opens may bring OpenCV in: its loops are set as soon as it is there,
// once the outermost open has returned (a library's initializer may open others, and OpenCV's own
// dependencies must have run theirs before it is touched).
extern "C" void* dlopen(const char* file, int mode)
{
    static thread_local int depth = 0;
    const Dlopen next = next_dlopen();
    if (!next)
        return nullptr;
    ++depth;
    void* handle = next(file, mode);
    --depth;
    if (handle && depth == 0)
        run_opencv_loops_on_the_calling_thread();
    return handle;
}
