#include "alloc_hooks.h"

#include <cstdlib>

// Constant-initialised: valid before any constructor of the module runs. A setter is a plain
// store; hosts install hooks while no other thread of the module works.
static malloc_hook_t malloc_hook = default_malloc;
static aligned_malloc_hook_t aligned_malloc_hook = default_aligned_malloc;
static malloc_gpu_hook_t malloc_gpu_hook = default_gpu_malloc;
static free_hook_t free_hook = default_free;
static aligned_free_hook_t aligned_free_hook = default_aligned_free;
static free_gpu_hook_t free_gpu_hook = default_gpu_free;
static realloc_hook_t realloc_hook = default_realloc;
static calloc_hook_t calloc_hook = default_calloc;

void* aligned_malloc(uint64_t size, uint64_t alignment)
{
    // Checked here: some allocators abort on an alignment the platform call would refuse.
    if (alignment < sizeof(void*) || (alignment & (alignment - 1)) != 0)
        return nullptr;
    void* block = nullptr;
    if (posix_memalign(&block, alignment, size) != 0)
        return nullptr;
    return block;
}

void aligned_free(void* block) { std::free(block); }
void* malloc_gpu(size_t) { return nullptr; }
void free_gpu(void*) {}

static void* c_malloc(size_t size) { return std::malloc(size); }
static void c_free(void* block) { std::free(block); }
static void* c_realloc(void* block, size_t size) { return std::realloc(block, size); }
static void* c_calloc(size_t count, size_t size) { return std::calloc(count, size); }

void* default_malloc(uint64_t size, malloc_fallback_t fallback) { return fallback(size); }
void* default_aligned_malloc(uint64_t size, uint64_t alignment, aligned_malloc_fallback_t fallback)
{
    return fallback(size, alignment);
}
void* default_gpu_malloc(uint64_t size, malloc_fallback_t fallback) { return fallback(size); }
void default_free(void* block, free_fallback_t fallback) { fallback(block); }
void default_aligned_free(void* block, free_fallback_t fallback) { fallback(block); }
void default_gpu_free(void* block, free_fallback_t fallback) { fallback(block); }
void* default_realloc(void* block, uint64_t size, realloc_fallback_t fallback) { return fallback(block, size); }
void* default_calloc(uint64_t count, uint64_t size, calloc_fallback_t fallback) { return fallback(count, size); }

void* malloc_with_hook(uint64_t size) { return malloc_hook(size, c_malloc); }
void* aligned_malloc_with_hook(uint64_t size, uint64_t alignment)
{
    return aligned_malloc_hook(size, alignment, aligned_malloc);
}
void* malloc_gpu_with_hook(uint64_t size) { return malloc_gpu_hook(size, malloc_gpu); }
void free_with_hook(void* block)
{
    if (block)
        free_hook(block, c_free);
}
void aligned_free_with_hook(void* block)
{
    if (block)
        aligned_free_hook(block, aligned_free);
}
void free_gpu_with_hook(void* block)
{
    if (block)
        free_gpu_hook(block, free_gpu);
}
void* realloc_with_hook(void* block, uint64_t size) { return realloc_hook(block, size, c_realloc); }
void* calloc_with_hook(uint64_t count, uint64_t size) { return calloc_hook(count, size, c_calloc); }

void redefine_malloc(malloc_hook_t hook) { malloc_hook = hook; }
void redefine_aligned_malloc(aligned_malloc_hook_t hook) { aligned_malloc_hook = hook; }
void redefine_malloc_gpu(malloc_gpu_hook_t hook) { malloc_gpu_hook = hook; }
void redefine_free(free_hook_t hook) { free_hook = hook; }
void redefine_free_gpu(free_gpu_hook_t hook) { free_gpu_hook = hook; }
void redefine_aligned_free(aligned_free_hook_t hook) { aligned_free_hook = hook; }
void redefine_realloc(realloc_hook_t hook) { realloc_hook = hook; }
void redefine_calloc(calloc_hook_t hook) { calloc_hook = hook; }

malloc_hook_t get_redefined_malloc() { return malloc_hook; }
malloc_gpu_hook_t get_redefined_malloc_gpu() { return malloc_gpu_hook; }
aligned_malloc_hook_t get_redefined_aligned_malloc() { return aligned_malloc_hook; }
free_hook_t get_redefined_free() { return free_hook; }
free_gpu_hook_t get_redefined_free_gpu() { return free_gpu_hook; }
aligned_free_hook_t get_redefined_aligned_free() { return aligned_free_hook; }
realloc_hook_t get_redefined_realloc() { return realloc_hook; }
calloc_hook_t get_redefined_calloc() { return calloc_hook; }
