// A minimal kit module for the conventions test: it allocates with the global operators and
// lets the host install a malloc hook, as the real modules do.
#include "alloc/alloc_hooks.h"

#include <string>
#include <vector>

#define MODTEST_EXPORT extern "C" __attribute__((visibility("default")))

MODTEST_EXPORT void modtest_redefine_malloc(malloc_hook_t hook) { redefine_malloc(hook ? hook : default_malloc); }
MODTEST_EXPORT void modtest_redefine_free(free_hook_t hook) { redefine_free(hook ? hook : default_free); }

MODTEST_EXPORT int* modtest_new_int(int value) { return new int(value); }
MODTEST_EXPORT void modtest_delete_int(int* p) { delete p; }

// Containers inside the module allocate through the module's operator new too.
MODTEST_EXPORT int modtest_vector_sum(int n)
{
    std::vector<int> v;
    for (int i = 0; i < n; ++i)
        v.push_back(i);
    int sum = 0;
    for (int x : v)
        sum += x;
    return sum;
}

// Address of the operator new this module's code calls.
MODTEST_EXPORT void* modtest_operator_new_address()
{
    void* (*fn)(std::size_t) = &::operator new;
    return reinterpret_cast<void*>(fn);
}
