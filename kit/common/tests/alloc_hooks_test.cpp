#include "alloc/alloc_hooks.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>

namespace {

int freeCalls = 0;
int reallocCalls = 0;
void* lastReallocBlock = reinterpret_cast<void*>(1);

void countingFree(void* block, free_fallback_t fallback)
{
    ++freeCalls;
    fallback(block);
}
void* countingRealloc(void* block, uint64_t size, realloc_fallback_t fallback)
{
    ++reallocCalls;
    lastReallocBlock = block;
    return fallback(block, size);
}
void* failingMalloc(uint64_t, malloc_fallback_t) { return nullptr; }

struct HookReset {
    ~HookReset()
    {
        redefine_malloc(default_malloc);
        redefine_free(default_free);
        redefine_realloc(default_realloc);
    }
};

TEST(AllocHooks, NullBlocksSkipFreeButReachRealloc)
{
    HookReset reset;
    redefine_free(countingFree);
    redefine_realloc(countingRealloc);
    freeCalls = reallocCalls = 0;
    free_with_hook(nullptr);
    EXPECT_EQ(freeCalls, 0);
    void* block = realloc_with_hook(nullptr, 16);
    EXPECT_EQ(reallocCalls, 1);
    EXPECT_EQ(lastReallocBlock, nullptr);
    free_with_hook(block);
    EXPECT_EQ(freeCalls, 1);
}

TEST(AllocHooks, AlignedMallocHonoursAlignmentAndRefusesBadOnes)
{
    void* block = aligned_malloc_with_hook(100, 32);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(block) % 32, 0u);
    aligned_free_with_hook(block);
    EXPECT_EQ(aligned_malloc(100, 3), nullptr);
}

TEST(AllocHooks, FailingHookGivesNull)
{
    HookReset reset;
    redefine_malloc(failingMalloc);
    EXPECT_EQ(malloc_with_hook(8), nullptr);
}

TEST(AllocHooks, DeviceMemoryYieldsNothing)
{
    EXPECT_EQ(malloc_gpu_with_hook(64), nullptr);
    free_gpu_with_hook(reinterpret_cast<void*>(0x10)); // accepted and ignored
    EXPECT_EQ(get_redefined_malloc_gpu(), default_gpu_malloc);
}

} // namespace
