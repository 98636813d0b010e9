// The set functions a kit module exports for its host's allocator hooks, under the module's own
// prefix. A null hook puts the module's default back.
#pragma once

#include "alloc/alloc_hooks.h"

#define QUNE_ALLOCATOR_EXPORTS(PREFIX)                                                                              \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_malloc(malloc_hook_t hook)              \
    {                                                                                                               \
        redefine_malloc(hook ? hook : default_malloc);                                                              \
    }                                                                                                               \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_realloc(realloc_hook_t hook)            \
    {                                                                                                               \
        redefine_realloc(hook ? hook : default_realloc);                                                            \
    }                                                                                                               \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_free(free_hook_t hook)                  \
    {                                                                                                               \
        redefine_free(hook ? hook : default_free);                                                                  \
    }                                                                                                               \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_aligned_malloc(                        \
        aligned_malloc_hook_t hook)                                                                                 \
    {                                                                                                               \
        redefine_aligned_malloc(hook ? hook : default_aligned_malloc);                                              \
    }                                                                                                               \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_aligned_free(aligned_free_hook_t hook)  \
    {                                                                                                               \
        redefine_aligned_free(hook ? hook : default_aligned_free);                                                  \
    }                                                                                                               \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_gpu_malloc(malloc_gpu_hook_t hook)      \
    {                                                                                                               \
        redefine_malloc_gpu(hook ? hook : default_gpu_malloc);                                                      \
    }                                                                                                               \
    extern "C" __attribute__((visibility("default"))) void PREFIX##_redefine_gpu_free(free_gpu_hook_t hook)          \
    {                                                                                                               \
        redefine_free_gpu(hook ? hook : default_gpu_free);                                                          \
    }
