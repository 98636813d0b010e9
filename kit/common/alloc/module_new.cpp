// The module's own global allocation operators. Compiled into every kit module; the version
// script keeps them local, so allocations inside a module reach that module's hooks only.
#include "alloc_hooks.h"

#include <new>

void* operator new(std::size_t size)
{
    void* block = malloc_with_hook(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void* operator new[](std::size_t size)
{
    void* block = malloc_with_hook(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    return block;
}

void operator delete(void* block) noexcept { free_with_hook(block); }
void operator delete[](void* block) noexcept { free_with_hook(block); }
