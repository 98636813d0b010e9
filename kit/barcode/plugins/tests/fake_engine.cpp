#include <string>

#include "fake_engine.h"

#define FAKE extern "C" __attribute__((visibility("default")))

typedef int32_t (*typed_callback)(void*, const uint16_t*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
typedef int32_t (*progress_callback)(void*, int32_t);

namespace {
FakeEngineState state;
struct Context {
    typed_callback callback = nullptr;
    void* user = nullptr;
    const uint8_t* pixels = nullptr;
};
struct Handle {
    int slots;
    int confidence = 0;
};
} // namespace

FAKE FakeEngineState* fake_engine_state() { return &state; }

FAKE void* find_ha_barcode_handle_new(int n)
{
    if (state.fail_handle)
        return nullptr;
    state.handle_slots = n;
    ++state.handles_alive;
    state.slot_types.clear();
    return new Handle{n};
}
FAKE void find_ha_barcode_handle_destroy(void* h)
{
    --state.handles_alive;
    delete static_cast<Handle*>(h);
}
FAKE void find_ha_barcode_set_global(void*, int v) { state.global = v; }
FAKE void find_ha_barcode_set_work_depth(void*, int v) { state.work_depth = v; }
FAKE int find_ha_barcode_set_direction(void*, int s, int v) { return state.slot_direction[s] = v, 0; }
FAKE void find_ha_barcode_set_type(void*, int s, int v) { state.slot_types[s] = v; }
FAKE void find_ha_barcode_set_checksum(void*, int s, int v, int) { state.slot_checksum[s] = v; }
FAKE void find_ha_barcode_set_partial(void*, int, int) {}
FAKE void find_ha_barcode_set_relaxed_structural_checks(void*, int, int) {}
FAKE void find_ha_barcode_set_lengths(void*, int, int, int) {}
FAKE int find_ha_barcode_set_orientation(void*, int s, int v) { return state.slot_orientation[s] = v, 0; }
FAKE int find_ha_barcode_get_confidence(void* h, int) { return static_cast<Handle*>(h)->confidence; }
FAKE int dtct_set_log_filename(void*, const char*) { return 0; }
FAKE void* dtct_initialize()
{
    if (state.fail_context)
        return nullptr;
    ++state.contexts_alive;
    return new Context;
}
FAKE void dtct_destroy_handle(void* c)
{
    --state.contexts_alive;
    delete static_cast<Context*>(c);
}
FAKE int dtct_set_option(void*, uint32_t o, intptr_t v) { return state.options[o] = int(v), 0; }
FAKE int dtct_set_barcode_callback(void* c, typed_callback cb) { return static_cast<Context*>(c)->callback = cb, 0; }
FAKE int dtct_set_handle_barcode_callback(void* c, void* u) { return static_cast<Context*>(c)->user = u, 0; }
FAKE void dtct_set_image(void* c, const uint8_t* p, int w, int h, int lb, int r)
{
    static_cast<Context*>(c)->pixels = p;
    state.images.push_back({p, w, h, lb, r});
}
FAKE int dtct_fbc_img_3(void* c, void* h, progress_callback progress, void* progress_user)
{
    auto* ctx = static_cast<Context*>(c);
    ++state.runs;
    const auto& reads = ctx->pixels == state.page ? state.page_reads : state.cutout_reads;
    int status = 0;
    for (const FakeRead& r : reads) {
        for (int i = 0; i < state.progress_calls_before_each; ++i)
            if (progress(progress_user, 50) == -2)
                status = -2;
        if (status)
            break;
        static_cast<Handle*>(h)->confidence = r.confidence;
        std::u16string units = r.text;
        ctx->callback(ctx->user, reinterpret_cast<const uint16_t*>(units.data()), int32_t(units.size()), r.slot, r.x0,
                      r.y0, r.x1, r.y1, r.angle);
    }
    state.run_status.push_back(status);
    return status;
}
