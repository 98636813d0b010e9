// Segmentation object pools and progress monitors. Storage comes through the module's allocator
// hooks.
#include "sg_pools.h"

#include "alloc/alloc_hooks.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int MIN_STEP = 128;
constexpr int NONE = -1;
constexpr int AT_HEAD = -1, AT_TAIL = -2;
constexpr int PERCENT = 100;
// The Asian sub-engine's work in 1/22000 parts: phase 1 up to 12000, phase 4 up to 18000, then 5.
constexpr int ASIAN_SCALE = 220, ASIAN_PHASE4 = 12000, ASIAN_PHASE5 = 18000;
constexpr int ASIAN_DIV1 = 120, ASIAN_DIV4 = 60, ASIAN_DIV5 = 40;
constexpr int PHASE_1 = 1, PHASE_4 = 4, PHASE_5 = 5;

int growth(const stt_lobjects* p) { return std::max(p->step, MIN_STEP); }

// Room for element `index`; false leaves the pool without storage.
bool reserve(stt_lobjects* p, int index)
{
    if (index < p->capacity)
        return true;
    const int64_t capacity = int64_t(p->capacity) + growth(p);
    const int64_t bytes = capacity * p->size;
    if (capacity > INT_MAX || bytes < 1 || bytes > INT_MAX) {
        free_with_hook(p->storage);
        p->storage = nullptr;
        return false;
    }
    void* grown = realloc_with_hook(p->storage, uint64_t(bytes));
    if (!grown) {
        free_with_hook(p->storage);
        p->storage = nullptr;
        return false;
    }
    p->storage = static_cast<uint8_t*>(grown);
    p->capacity = int32_t(capacity);
    return true;
}

void append(stt_lobjects* p, int index)
{
    stt_llink* e = vek_object(p, index);
    e->prev = p->last, e->next = NONE;
    if (p->last >= 0)
        vek_object(p, p->last)->next = index;
    else
        p->first = index;
    p->last = index;
}

bool usable(const stt_lobjects* p) { return p && p->storage; }

} // namespace

stt_lobjects* vek_setup_object(int step, int size)
{
    auto* p = static_cast<stt_lobjects*>(malloc_with_hook(sizeof(stt_lobjects)));
    if (!p)
        return nullptr;
    *p = stt_lobjects{nullptr, size, 0, 0, step, std::max(step, MIN_STEP), NONE, NONE, NONE};
    const int64_t bytes = int64_t(size) * p->capacity;
    if (size <= 0 || bytes < 1 || bytes > INT_MAX || !(p->storage = static_cast<uint8_t*>(malloc_with_hook(uint64_t(bytes))))) {
        free_with_hook(p);
        return nullptr;
    }
    return p;
}

int vek_upset_object(stt_lobjects* p)
{
    if (!usable(p))
        return -1;
    free_with_hook(p->storage);
    free_with_hook(p);
    return 0;
}

int vek_alloc_object(stt_lobjects* p, int position)
{
    if (!usable(p))
        return -1;
    int index;
    if (p->free >= 0) {
        index = p->free;
        p->free = vek_object(p, index)->next;
    } else {
        if (p->top == INT_MAX || !reserve(p, p->top))
            return -1;
        index = p->top++;
    }
    ++p->count;
    stt_llink* e = vek_object(p, index);
    if (position == AT_TAIL) {
        append(p, index);
    } else if (position == AT_HEAD) {
        e->prev = NONE, e->next = p->first;
        if (p->first >= 0)
            vek_object(p, p->first)->prev = index;
        else
            p->last = index;
        p->first = index;
    } else {
        stt_llink* at = vek_object(p, position);
        e->prev = at->prev, e->next = position;
        if (at->prev >= 0)
            vek_object(p, at->prev)->next = index;
        else
            p->first = index;
        vek_object(p, position)->prev = index;
    }
    return index;
}

int vek_new_object(stt_lobjects* p, int index)
{
    if (!usable(p) || index < 0 || index > p->top)
        return -1;
    if (index == p->top) {
        if (!reserve(p, index))
            return -1;
        p->top = index + 1;
    } else {
        int previous = NONE, at = p->free;
        for (int guard = p->top; at >= 0 && at != index && guard-- > 0; at = vek_object(p, at)->next)
            previous = at;
        if (at != index)
            return 0;
        const int next = vek_object(p, at)->next;
        if (previous >= 0)
            vek_object(p, previous)->next = next;
        else
            p->free = next;
    }
    append(p, index);
    ++p->count;
    return 1;
}

int vek_set_object(stt_lobjects* p, int index)
{
    if (!usable(p))
        return -1;
    append(p, index);
    ++p->count;
    if (index >= p->top)
        p->top = index + 1;
    return 0;
}

int vek_initialize_object(stt_lobjects* p, int index)
{
    if (!usable(p))
        return -1;
    std::memset(reinterpret_cast<uint8_t*>(vek_object(p, index)) + sizeof(stt_llink), 0,
                size_t(p->size) - sizeof(stt_llink));
    return 0;
}

int vek_copy_object(stt_lobjects* p, int index, const stt_llink* source)
{
    if (!usable(p) || !source)
        return -1;
    stt_llink* e = vek_object(p, index);
    const stt_llink keep = *e;
    std::memcpy(e, source, size_t(p->size));
    *e = keep;
    return 0;
}

int vek_free_object(stt_lobjects* p, int index)
{
    if (!usable(p))
        return -1;
    stt_llink* e = vek_object(p, index);
    const int prev = e->prev, next = e->next;
    e->next = p->free, e->prev = NONE;
    p->free = index;
    if (prev >= 0)
        vek_object(p, prev)->next = next;
    else
        p->first = next;
    if (next >= 0)
        vek_object(p, next)->prev = prev;
    else
        p->last = prev;
    if (--p->count == 0)
        p->free = NONE, p->top = 0, p->first = p->last = NONE;
    return 0;
}

int vek_free_objects(stt_lobjects* p)
{
    if (!usable(p))
        return -1;
    p->count = 0, p->first = p->last = NONE;
    return 0;
}

int vek_init_objects(stt_lobjects* p)
{
    if (!p)
        return -1;
    p->count = 0, p->top = 0, p->first = p->last = p->free = NONE;
    p->capacity = std::max(p->step, MIN_STEP);
    free_with_hook(p->storage);
    p->storage = nullptr;
    const int64_t bytes = int64_t(p->size) * p->capacity;
    if (bytes < 1 || bytes > INT_MAX)
        return -1;
    p->storage = static_cast<uint8_t*>(malloc_with_hook(uint64_t(bytes)));
    return p->storage ? 0 : -1;
}

int vek_nb_objects(const stt_lobjects* p) { return p ? p->count : -1; }
int vek_top_objects(const stt_lobjects* p) { return p ? p->top : -1; }
int vek_available_objects(const stt_lobjects* p) { return p ? INT_MAX - p->count : -1; }

// ---- Progress monitors ---------------------------------------------------------------------------------

int dummy_report_progression(progress_monitor*, int) { return 0; }
void dummy_delete(progress_monitor* m) { free_with_hook(m); }
void dummy_set_phase(progress_monitor*, int) {}

int progress_monitor_from_external_function_report_progression(progress_monitor* m, int percent)
{
    auto* x = reinterpret_cast<progress_monitor_from_external_function*>(m);
    return x->callback ? x->callback(x->context, x->phase, percent, PERCENT) : 0;
}
void progress_monitor_from_external_function_delete(progress_monitor* m) { free_with_hook(m); }
void progress_monitor_from_external_function_set_phase(progress_monitor* m, int phase)
{
    reinterpret_cast<progress_monitor_from_external_function*>(m)->phase = phase;
}

int asian_progress_monitor_report_progression(progress_monitor* m, int percent)
{
    auto* x = reinterpret_cast<progress_monitor_from_external_function*>(m);
    const int P = ASIAN_SCALE * percent, c = P / PERCENT * PERCENT;
    int phase, step;
    if (P < ASIAN_PHASE4)
        phase = PHASE_1, step = c / ASIAN_DIV1;
    else if (P < ASIAN_PHASE5)
        phase = PHASE_4, step = (c - ASIAN_PHASE4) / ASIAN_DIV4;
    else
        phase = PHASE_5, step = (c - ASIAN_PHASE5) / ASIAN_DIV5;
    return x->callback ? x->callback(x->context, phase, step, PERCENT) : 0;
}

int sub_progress_monitor_report_progression(progress_monitor* m, int percent)
{
    auto* x = reinterpret_cast<sub_progress_monitor*>(m);
    return x->parent ? x->parent->report(x->parent, x->from + (x->to - x->from) * percent / PERCENT) : 0;
}
void sub_progress_monitor_delete(progress_monitor* m) { free_with_hook(m); }
void sub_progress_monitor_set_phase(progress_monitor* m, int phase)
{
    auto* x = reinterpret_cast<sub_progress_monitor*>(m);
    if (x->parent)
        x->parent->set_phase(x->parent, phase);
}

int vek_advance_backward_compatibility(progress_monitor* m, int phase, int step, int total)
{
    if (!m)
        return 0;
    m->set_phase(m, phase);
    m->report(m, total > 0 ? step * PERCENT / total : PERCENT);
    return 0;
}

void init_dummy_progress_monitor(progress_monitor* m)
{
    *m = progress_monitor{dummy_report_progression, dummy_delete, dummy_set_phase};
}

progress_monitor* new_dummy_progress_monitor()
{
    auto* m = static_cast<progress_monitor*>(malloc_with_hook(sizeof(progress_monitor)));
    if (m)
        init_dummy_progress_monitor(m);
    return m;
}

void init_progress_monitor_from_external_function(progress_monitor_from_external_function* m, vek_status_t callback,
                                                  void* context)
{
    m->base = progress_monitor{progress_monitor_from_external_function_report_progression,
                               progress_monitor_from_external_function_delete,
                               progress_monitor_from_external_function_set_phase};
    m->callback = callback, m->context = context, m->phase = 0;
}

progress_monitor* new_progress_monitor_from_external_function(vek_status_t callback, void* context)
{
    auto* m = static_cast<progress_monitor_from_external_function*>(malloc_with_hook(sizeof(progress_monitor_from_external_function)));
    if (!m)
        return nullptr;
    init_progress_monitor_from_external_function(m, callback, context);
    return &m->base;
}

void init_asian_progress_monitor_from_external_function(progress_monitor_from_external_function* m,
                                                        vek_status_t callback, void* context)
{
    init_progress_monitor_from_external_function(m, callback, context);
    m->base.report = asian_progress_monitor_report_progression;
}

progress_monitor* new_asian_progress_monitor_from_external_function(vek_status_t callback, void* context)
{
    auto* m = static_cast<progress_monitor_from_external_function*>(malloc_with_hook(sizeof(progress_monitor_from_external_function)));
    if (!m)
        return nullptr;
    init_asian_progress_monitor_from_external_function(m, callback, context);
    return &m->base;
}

void init_sub_progress_monitor(sub_progress_monitor* m, progress_monitor* parent, int from, int to)
{
    m->base = progress_monitor{sub_progress_monitor_report_progression, sub_progress_monitor_delete,
                               sub_progress_monitor_set_phase};
    m->parent = parent, m->from = from, m->to = to;
}

progress_monitor* new_sub_progress_monitor(progress_monitor* parent, int from, int to)
{
    auto* m = static_cast<sub_progress_monitor*>(malloc_with_hook(sizeof(sub_progress_monitor)));
    if (!m)
        return nullptr;
    init_sub_progress_monitor(m, parent, from, to);
    return &m->base;
}
