// The guard of a C entry point: no exception (an allocation failure through the hooks, a failed
// check) crosses it.
#pragma once

namespace common {

// Runs `body` and turns any exception into `failed`.
template <typename Body> auto guarded(auto failed, Body&& body) noexcept -> decltype(body())
{
    try {
        return body();
    } catch (...) {
        return failed;
    }
}

} // namespace common
