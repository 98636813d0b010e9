// Object pools and progress monitors of the classic recognition path.
//
// A pool keeps fixed-size records (each starting with its link word) in one growable array,
// chained into one doubly linked list by index; indices stay valid while the array grows.
// A progress monitor reports percentages through a table of three operations; the forms are a
// dummy, one over the caller's callback, the Asian phase mapping and a sub-range of a parent.
#pragma once

#include "vek_run_records.h"

#include <cstddef>
#include <cstdint>

struct stt_llink {
    int32_t prev;
    int32_t next;
};

struct stt_lobjects {
    uint8_t* storage;
    int32_t size;     // bytes an element
    int32_t count;
    int32_t top;      // elements below it were handed out since the last reset
    int32_t step;
    int32_t capacity;
    int32_t first, last, free;
};

stt_lobjects* vek_setup_object(int step, int size);
int vek_upset_object(stt_lobjects* pool);
int vek_alloc_object(stt_lobjects* pool, int position);
int vek_new_object(stt_lobjects* pool, int index);
int vek_set_object(stt_lobjects* pool, int index);
int vek_initialize_object(stt_lobjects* pool, int index);
int vek_copy_object(stt_lobjects* pool, int index, const stt_llink* source);
int vek_free_object(stt_lobjects* pool, int index);
int vek_free_objects(stt_lobjects* pool);
int vek_init_objects(stt_lobjects* pool);
int vek_nb_objects(const stt_lobjects* pool);
int vek_top_objects(const stt_lobjects* pool);
int vek_available_objects(const stt_lobjects* pool);
// The element at an index (the caller's record begins with its link word).
inline stt_llink* vek_object(stt_lobjects* pool, int index)
{
    return reinterpret_cast<stt_llink*>(pool->storage + size_t(index) * size_t(pool->size));
}

struct progress_monitor {
    int (*report)(progress_monitor* self, int percent);
    void (*destroy)(progress_monitor* self);
    void (*set_phase)(progress_monitor* self, int phase);
};
struct progress_monitor_from_external_function {
    progress_monitor base;
    vek_status_t callback;
    void* context;
    int32_t phase;
};
struct sub_progress_monitor {
    progress_monitor base;
    progress_monitor* parent;
    int32_t from, to;
};

int vek_advance_backward_compatibility(progress_monitor* monitor, int phase, int step, int total);
void init_dummy_progress_monitor(progress_monitor* m);
progress_monitor* new_dummy_progress_monitor();
void init_progress_monitor_from_external_function(progress_monitor_from_external_function* m, vek_status_t callback,
                                                  void* context);
progress_monitor* new_progress_monitor_from_external_function(vek_status_t callback, void* context);
void init_asian_progress_monitor_from_external_function(progress_monitor_from_external_function* m,
                                                        vek_status_t callback, void* context);
progress_monitor* new_asian_progress_monitor_from_external_function(vek_status_t callback, void* context);
void init_sub_progress_monitor(sub_progress_monitor* m, progress_monitor* parent, int from, int to);
progress_monitor* new_sub_progress_monitor(progress_monitor* parent, int from, int to);
int dummy_report_progression(progress_monitor*, int);
void dummy_delete(progress_monitor* m);
void dummy_set_phase(progress_monitor*, int);
int progress_monitor_from_external_function_report_progression(progress_monitor* m, int percent);
void progress_monitor_from_external_function_delete(progress_monitor* m);
void progress_monitor_from_external_function_set_phase(progress_monitor* m, int phase);
int asian_progress_monitor_report_progression(progress_monitor* m, int percent);
int sub_progress_monitor_report_progression(progress_monitor* m, int percent);
void sub_progress_monitor_delete(progress_monitor* m);
void sub_progress_monitor_set_phase(progress_monitor* m, int phase);
