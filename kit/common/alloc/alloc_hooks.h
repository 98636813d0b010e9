// Module-wide allocation hooks. Every allocation of a kit module goes through these entry
// points; a host replaces the hooks through the module's exported set functions. Each kit
// module links its own copy, so each module has its own table.
#pragma once

#include <cstddef>
#include <cstdint>

using malloc_fallback_t = void* (*)(size_t);
using aligned_malloc_fallback_t = void* (*)(uint64_t, uint64_t);
using free_fallback_t = void (*)(void*);
using realloc_fallback_t = void* (*)(void*, size_t);
using calloc_fallback_t = void* (*)(size_t, size_t);

using malloc_hook_t = void* (*)(uint64_t size, malloc_fallback_t fallback);
using aligned_malloc_hook_t = void* (*)(uint64_t size, uint64_t alignment, aligned_malloc_fallback_t fallback);
using malloc_gpu_hook_t = void* (*)(uint64_t size, malloc_fallback_t fallback);
using free_hook_t = void (*)(void* block, free_fallback_t fallback);
using aligned_free_hook_t = void (*)(void* block, free_fallback_t fallback);
using free_gpu_hook_t = void (*)(void* block, free_fallback_t fallback);
using realloc_hook_t = void* (*)(void* block, uint64_t size, realloc_fallback_t fallback);
using calloc_hook_t = void* (*)(uint64_t count, uint64_t size, calloc_fallback_t fallback);

// The module's own fallbacks.
void* aligned_malloc(uint64_t size, uint64_t alignment);
void aligned_free(void* block);
void* malloc_gpu(size_t size); // no device memory here: always null
void free_gpu(void* block);    // accepts and ignores

// Default hooks: forward to the fallback they are handed.
void* default_malloc(uint64_t size, malloc_fallback_t fallback);
void* default_aligned_malloc(uint64_t size, uint64_t alignment, aligned_malloc_fallback_t fallback);
void* default_gpu_malloc(uint64_t size, malloc_fallback_t fallback);
void default_free(void* block, free_fallback_t fallback);
void default_aligned_free(void* block, free_fallback_t fallback);
void default_gpu_free(void* block, free_fallback_t fallback);
void* default_realloc(void* block, uint64_t size, realloc_fallback_t fallback);
void* default_calloc(uint64_t count, uint64_t size, calloc_fallback_t fallback);

// Entry points for the rest of the module.
void* malloc_with_hook(uint64_t size);
void* aligned_malloc_with_hook(uint64_t size, uint64_t alignment);
void* malloc_gpu_with_hook(uint64_t size);
void free_with_hook(void* block);
void aligned_free_with_hook(void* block);
void free_gpu_with_hook(void* block);
void* realloc_with_hook(void* block, uint64_t size);
void* calloc_with_hook(uint64_t count, uint64_t size);

// Setters store the hook unchanged; the exported set functions replace null by the default.
void redefine_malloc(malloc_hook_t hook);
void redefine_aligned_malloc(aligned_malloc_hook_t hook);
void redefine_malloc_gpu(malloc_gpu_hook_t hook);
void redefine_free(free_hook_t hook);
void redefine_free_gpu(free_gpu_hook_t hook);
void redefine_aligned_free(aligned_free_hook_t hook);
void redefine_realloc(realloc_hook_t hook);
void redefine_calloc(calloc_hook_t hook);

malloc_hook_t get_redefined_malloc();
malloc_gpu_hook_t get_redefined_malloc_gpu();
aligned_malloc_hook_t get_redefined_aligned_malloc();
free_hook_t get_redefined_free();
free_gpu_hook_t get_redefined_free_gpu();
aligned_free_hook_t get_redefined_aligned_free();
realloc_hook_t get_redefined_realloc();
calloc_hook_t get_redefined_calloc();
