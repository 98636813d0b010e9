// Host allocator installation: a null hook puts the module's default back.
#include "alloc/alloc_hooks.h"

#define QUNE_EXPORT extern "C" __attribute__((visibility("default")))

QUNE_EXPORT void prepro_redefine_malloc(malloc_hook_t hook) { redefine_malloc(hook ? hook : default_malloc); }
QUNE_EXPORT void prepro_redefine_realloc(realloc_hook_t hook) { redefine_realloc(hook ? hook : default_realloc); }
QUNE_EXPORT void prepro_redefine_free(free_hook_t hook) { redefine_free(hook ? hook : default_free); }
QUNE_EXPORT void prepro_redefine_aligned_malloc(aligned_malloc_hook_t hook)
{
    redefine_aligned_malloc(hook ? hook : default_aligned_malloc);
}
QUNE_EXPORT void prepro_redefine_aligned_free(aligned_free_hook_t hook)
{
    redefine_aligned_free(hook ? hook : default_aligned_free);
}
QUNE_EXPORT void prepro_redefine_gpu_malloc(malloc_gpu_hook_t hook)
{
    redefine_malloc_gpu(hook ? hook : default_gpu_malloc);
}
QUNE_EXPORT void prepro_redefine_gpu_free(free_gpu_hook_t hook) { redefine_free_gpu(hook ? hook : default_gpu_free); }
