// The settings qune-ocr runs under that are read only while a program and its libraries load:
// the tool sets those the caller did not by starting itself once more before any library's
// initializer has run. Nothing here allocates: it runs ahead of the libraries' start.
#pragma once

#include <cstddef>
#include <cstring>
#include <iterator>

namespace qune_ocr {

inline constexpr const char* kLoadSettings[] = {
    // OpenCV brings in Debian's BLAS, whose thread pool starts when the library loads: one thread
    // a core, each spinning for a while before it sleeps, about half a processor second a run on
    // a many-core machine, for calls the engine never makes.
    "OPENBLAS_NUM_THREADS=1",
    // The C library's allocator asks the kernel for huge pages where it gives them on request:
    // the page's pictures, the OCR dictionary's tables and the networks' buffers are tens of
    // megabytes, each touched once, and taking them 4 KiB at a time cost some 30,000 page faults,
    // a sixth of a small page's processor seconds. Blocks up to 32 MiB come from the heap and
    // what is freed stays there, so that the next step's buffers are not faulted in anew. The
    // thread's cache keeps up to a thousand freed blocks of each small size instead of seven:
    // the classic steps make and free hundreds of thousands of small lists and texts a page, in
    // bursts of one size, which otherwise go through the arena's bins and their consolidation.
    "GLIBC_TUNABLES=glibc.malloc.hugetlb=1:glibc.malloc.mmap_threshold=33554432:glibc.malloc.trim_threshold=268435456"
    ":glibc.malloc.tcache_count=1000",
};

// True when the environment entry `entry` ("NAME=value") sets the variable of `setting`.
inline bool sets_variable_of(const char* entry, const char* setting)
{
    const size_t name = size_t(std::strchr(setting, '=') - setting) + 1; // with the '='
    return std::strncmp(entry, setting, name) == 0;
}

// The environment `envp` (null-ended) with each load setting whose variable it lacks added after
// its own entries, null-ended, into `out` of `capacity` entries. Returns how many were added: 0
// when it lacks none, or when they do not fit (the caller then goes on as it was started). A
// variable the caller set keeps the caller's value, whatever it is.
inline size_t with_load_settings(char* const* envp, char** out, size_t capacity)
{
    bool present[std::size(kLoadSettings)] = {};
    size_t n = 0;
    for (char* const* e = envp; e && *e; ++e, ++n) {
        if (n >= capacity)
            return 0;
        for (size_t s = 0; s < std::size(kLoadSettings); ++s)
            present[s] = present[s] || sets_variable_of(*e, kLoadSettings[s]);
        out[n] = *e;
    }
    size_t added = 0;
    for (size_t s = 0; s < std::size(kLoadSettings); ++s) {
        if (present[s])
            continue;
        if (n + 1 >= capacity)
            return 0;
        out[n++] = const_cast<char*>(kLoadSettings[s]); // execve reads the entries, never writes them
        ++added;
    }
    if (n >= capacity)
        return 0;
    out[n] = nullptr;
    return added;
}

} // namespace qune_ocr
