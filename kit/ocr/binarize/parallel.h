// Splits [0, count) into at most `threads` contiguous ranges and runs them on threads created for
// the call; returns after every range has run. Ranges write disjoint rows, so nothing is locked.
// The first exception of a range is raised again on the calling thread after the join.
#pragma once

#include <algorithm>
#include <exception>
#include <thread>
#include <vector>

namespace binarize {

template <typename Fn> void parallel_ranges(int threads, int count, Fn&& fn)
{
    threads = std::max(1, std::min(threads, count));
    if (threads <= 1) {
        if (count > 0)
            fn(0, count);
        return;
    }
    const int chunk = count / threads;
    std::vector<std::exception_ptr> errors(threads);
    std::vector<std::thread> pool;
    pool.reserve(threads - 1);
    auto run = [&fn, &errors](int slot, int a, int b) {
        try {
            fn(a, b);
        } catch (...) {
            errors[slot] = std::current_exception();
        }
    };
    int start = 0;
    for (int t = 0; t < threads - 1; ++t, start += chunk)
        pool.emplace_back(run, t, start, start + chunk);
    run(threads - 1, start, count); // the last range, remainder included, on the calling thread
    for (auto& th : pool)
        th.join();
    for (auto& e : errors)
        if (e)
            std::rethrow_exception(e);
}

} // namespace binarize
