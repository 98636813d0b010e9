// Services of line segmentation that other stages use: pools of fixed-size records chained by
// index (the candidate and cell pools of the fixed-pitch reader, the formatter's pools).
#pragma once

#include <cstdint>

// A pool of fixed-size elements, each beginning with two int32 links, previous and next (-1 at
// the ends of the chain). Callers read the element array, the element size and the first
// element directly and walk the chain through the next links; an index stays valid until freed.
struct stt_lobjects {
    uint8_t* data = nullptr;
    int32_t size = 0; // bytes of one element
    int32_t count = 0; // used elements
    int32_t high = 0; // elements ever taken since the pool last emptied
    int32_t reserve = 0; // growth step
    int32_t capacity = 0; // elements the array holds
    int32_t first = -1, last = -1;
    int32_t free = -1; // head of the free chain (through the next links)
};

// The two links at the start of every element.
struct stt_lobject_links {
    int32_t prev;
    int32_t next;
};

constexpr int VEK_OBJECT_FIRST = -1; // vek_alloc_object: put the element first
constexpr int VEK_OBJECT_APPEND = -2; // vek_alloc_object: append it at the end

stt_lobjects* vek_setup_object(int reserve, int size);
int vek_alloc_object(stt_lobjects* pool, int where);
int vek_initialize_object(stt_lobjects* pool, int index);
int vek_copy_object(stt_lobjects* pool, int index, const void* source);
int vek_free_object(stt_lobjects* pool, int index);
int vek_free_objects(stt_lobjects* pool);
int vek_set_object(stt_lobjects* pool, int index);
int vek_upset_object(stt_lobjects* pool);
int vek_nb_objects(const stt_lobjects* pool);

inline uint8_t* vek_object(stt_lobjects* pool, int index) { return pool->data + int64_t(index) * pool->size; }
inline const stt_lobject_links& vek_object_links(const stt_lobjects* pool, int index)
{
    return *reinterpret_cast<const stt_lobject_links*>(pool->data + int64_t(index) * pool->size);
}
