// Hand-overs between threads that ThreadSanitizer cannot see by itself. Qt's queues are guarded
// by locks inside Qt (futexes, in a library the run time does not instrument), so a task posted
// from one thread and run on another looks raced although Qt orders the two. The poster marks
// the hand-over after its last write (release) and the receiver before its first read (acquire),
// on the same address. Outside a ThreadSanitizer build both are nothing.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define SOLVIK_TSAN_BUILD 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SOLVIK_TSAN_BUILD 1
#endif
#endif

#if defined(SOLVIK_TSAN_BUILD)
#include <sanitizer/tsan_interface.h>
#define SOLVIK_HANDOVER_RELEASE(address) __tsan_release(const_cast<void*>(static_cast<const volatile void*>(address)))
#define SOLVIK_HANDOVER_ACQUIRE(address) __tsan_acquire(const_cast<void*>(static_cast<const volatile void*>(address)))
#else
#define SOLVIK_HANDOVER_RELEASE(address) static_cast<void>(address)
#define SOLVIK_HANDOVER_ACQUIRE(address) static_cast<void>(address)
#endif

#include <utility>

namespace platform {

// A callable carried through Qt's queued calls (QMetaObject::invokeMethod with a functor). Qt
// moves it into its call object on the posting thread and runs or drops it on the receiving
// one: each move releases at the new place after its last write, and the call and the
// destructor acquire there before their first read. The call object is counted, and its last
// holder frees it: that may be the poster, after the call has run, so the call releases again
// when it ends.
template <typename F>
class Handover {
public:
    explicit Handover(F f) : f_(std::move(f)) { SOLVIK_HANDOVER_RELEASE(this); }
    Handover(Handover&& other) : f_((SOLVIK_HANDOVER_ACQUIRE(&other), std::move(other.f_)))
    {
        SOLVIK_HANDOVER_RELEASE(this);
    }
    Handover(const Handover& other) : f_((SOLVIK_HANDOVER_ACQUIRE(&other), other.f_)) { SOLVIK_HANDOVER_RELEASE(this); }
    Handover& operator=(const Handover&) = delete;
    Handover& operator=(Handover&&) = delete;
    ~Handover() { SOLVIK_HANDOVER_ACQUIRE(this); }

    void operator()()
    {
        SOLVIK_HANDOVER_ACQUIRE(this);
        f_();
        SOLVIK_HANDOVER_RELEASE(this);
    }

private:
    F f_;
};

} // namespace platform
