#include "image/wide_paths.h"

#include <atomic>

namespace common {

namespace {
std::atomic<bool> allowed{true};
} // namespace

bool wide_paths()
{
#if defined(__x86_64__)
    static const bool has = __builtin_cpu_supports("avx2");
    return has && allowed.load(std::memory_order_relaxed);
#else
    return false;
#endif
}

void use_wide_paths(bool wide) { allowed.store(wide, std::memory_order_relaxed); }

} // namespace common
