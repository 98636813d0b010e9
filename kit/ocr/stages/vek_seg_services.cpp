#include "vek_seg_services.h"

#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr int MIN_RESERVE = 128;

stt_lobject_links& links(stt_lobjects* p, int i) { return *reinterpret_cast<stt_lobject_links*>(vek_object(p, i)); }

bool grow(stt_lobjects* p)
{
    const int64_t capacity = int64_t(p->capacity) + std::max(p->reserve, MIN_RESERVE);
    if (capacity > INT32_MAX || capacity * p->size > INT64_C(1) << 40)
        return false;
    auto* data = static_cast<uint8_t*>(realloc_with_hook(p->data, uint64_t(capacity) * uint64_t(p->size)));
    if (!data)
        return false;
    p->data = data;
    p->capacity = int32_t(capacity);
    return true;
}

// Links a taken element into the chain before `before` (-1: at the end).
void link(stt_lobjects* p, int index, int before)
{
    stt_lobject_links& e = links(p, index);
    if (before < 0) {
        e.prev = p->last;
        e.next = -1;
        if (p->last >= 0)
            links(p, p->last).next = index;
        else
            p->first = index;
        p->last = index;
    } else {
        stt_lobject_links& b = links(p, before);
        e.prev = b.prev;
        e.next = before;
        if (b.prev >= 0)
            links(p, b.prev).next = index;
        else
            p->first = index;
        b.prev = index;
    }
    ++p->count;
}

} // namespace

stt_lobjects* vek_setup_object(int reserve, int size)
{
    if (reserve < 0 || size < int(sizeof(stt_lobject_links)) || int64_t(reserve) * size <= 0)
        return nullptr;
    auto* p = static_cast<stt_lobjects*>(malloc_with_hook(sizeof(stt_lobjects)));
    if (!p)
        return nullptr;
    *p = stt_lobjects {};
    p->size = size;
    p->reserve = std::max(reserve, MIN_RESERVE);
    if (!grow(p)) {
        free_with_hook(p);
        return nullptr;
    }
    return p;
}

int vek_alloc_object(stt_lobjects* p, int where)
{
    if (!p || !p->data)
        return -1;
    if (where >= 0 && (where >= p->high || where >= p->capacity))
        return -1;
    int index;
    if (p->free >= 0) {
        index = p->free;
        p->free = links(p, index).next;
    } else {
        if (p->high >= p->capacity && !grow(p))
            return -1;
        index = p->high++;
    }
    if (where == VEK_OBJECT_FIRST)
        link(p, index, p->first);
    else
        link(p, index, where == VEK_OBJECT_APPEND ? -1 : where);
    return index;
}

int vek_initialize_object(stt_lobjects* p, int index)
{
    if (!p)
        return -1;
    std::memset(vek_object(p, index) + sizeof(int32_t), 0, size_t(p->size) - sizeof(int32_t));
    return 0;
}

int vek_copy_object(stt_lobjects* p, int index, const void* source)
{
    if (!p)
        return -1;
    const stt_lobject_links keep = links(p, index);
    std::memcpy(vek_object(p, index), source, size_t(p->size));
    links(p, index) = keep;
    return 0;
}

int vek_free_object(stt_lobjects* p, int index)
{
    if (!p)
        return -1;
    stt_lobject_links& e = links(p, index);
    if (e.prev >= 0)
        links(p, e.prev).next = e.next;
    else
        p->first = e.next;
    if (e.next >= 0)
        links(p, e.next).prev = e.prev;
    else
        p->last = e.prev;
    --p->count;
    e.prev = -1;
    e.next = p->free;
    p->free = index;
    if (p->count == 0) { // the last one: start again from element 0
        p->high = 0;
        p->free = -1;
        p->first = p->last = -1;
    }
    return 0;
}

int vek_free_objects(stt_lobjects* p)
{
    if (!p)
        return -1;
    p->count = 0;
    p->first = p->last = -1;
    return 0;
}

int vek_set_object(stt_lobjects* p, int index)
{
    if (!p)
        return -1;
    link(p, index, -1);
    p->high = std::max(p->high, index + 1);
    return 0;
}

int vek_upset_object(stt_lobjects* p)
{
    if (!p)
        return -1;
    free_with_hook(p->data);
    free_with_hook(p);
    return 0;
}

int vek_nb_objects(const stt_lobjects* p) { return p ? p->count : -1; }
