// A stand-in for the pre-processing module: every export of the table, doing nothing but
// identifying which copy answered (bi_setup returns the copy's marker) and counting the
// allocator hooks it is handed.
#include <cstdint>

#define FAKE_EXPORT extern "C" __attribute__((visibility("default")))

static int hook_calls = 0;

FAKE_EXPORT int fake_prepro_hook_calls() { return hook_calls; }
FAKE_EXPORT int fake_prepro_marker() { return FAKE_MARKER; }

#if FAKE_WITH_HOOKS
FAKE_EXPORT void prepro_redefine_malloc(void*) { ++hook_calls; }
FAKE_EXPORT void prepro_redefine_realloc(void*) { ++hook_calls; }
FAKE_EXPORT void prepro_redefine_free(void*) { ++hook_calls; }
FAKE_EXPORT void prepro_redefine_aligned_malloc(void*) { ++hook_calls; }
FAKE_EXPORT void prepro_redefine_aligned_free(void*) { ++hook_calls; }
FAKE_EXPORT void prepro_redefine_gpu_malloc(void*) { hook_calls += 100; }
FAKE_EXPORT void prepro_redefine_gpu_free(void*) { hook_calls += 100; }
#else
// Without the malloc entry no hook is handed over, even though the others exist.
FAKE_EXPORT void prepro_redefine_realloc(void*) { ++hook_calls; }
FAKE_EXPORT void prepro_redefine_free(void*) { ++hook_calls; }
#endif

FAKE_EXPORT void* bi_setup(void*) { return reinterpret_cast<void*>(static_cast<uintptr_t>(FAKE_MARKER)); }
FAKE_EXPORT int32_t bi_set_thresh(void*, uint8_t) { return 0; }
FAKE_EXPORT int32_t bi_set_smooth(void*, uint8_t) { return 0; }
FAKE_EXPORT int32_t bi_set_contrast(void*, uint8_t) { return 0; }
FAKE_EXPORT int32_t bi_set_undithering(void*, bool) { return 0; }
FAKE_EXPORT int32_t bi_set_normalize_magnitude(void*, uint8_t) { return 0; }
FAKE_EXPORT int32_t bi_set_internal_gaussian_smoothing(void*, bool) { return 0; }
FAKE_EXPORT int32_t bi_set_debug_folder(void*, const char*) { return 0; }
FAKE_EXPORT int32_t bi_gradl_do() { return 0; }
FAKE_EXPORT int32_t bi_gradl_do_with_resolution() { return 0; }
FAKE_EXPORT int32_t bi_upset(void*) { return 0; }
FAKE_EXPORT int32_t skbitmap_mem() { return 0; }
FAKE_EXPORT int32_t skrotbmp_mem() { return 0; }
FAKE_EXPORT int32_t despeckl_c_mem() { return 0; }
FAKE_EXPORT int32_t despeckl_mem() { return 0; }
FAKE_EXPORT int32_t despeckl_selective() { return 0; }
FAKE_EXPORT void* lrm_init_mem() { return nullptr; }
FAKE_EXPORT int32_t lrm_do_horz(void*) { return 0; }
FAKE_EXPORT int32_t lrm_do_vert(void*) { return 0; }
FAKE_EXPORT int32_t lrm_exit(void*) { return 0; }
FAKE_EXPORT int32_t bilinear_bitonal() { return 0; }
FAKE_EXPORT int32_t bicubic_bitonal() { return 0; }
FAKE_EXPORT int32_t bilinear_grey() { return 0; }
FAKE_EXPORT int32_t bicubic_grey() { return 0; }
FAKE_EXPORT int32_t bilinear_rgb() { return 0; }
FAKE_EXPORT int32_t bicubic_rgb() { return 0; }
FAKE_EXPORT int32_t sk_color_mem() { return 0; }
FAKE_EXPORT int32_t skrotdim() { return 0; }
FAKE_EXPORT int32_t skrotimg_bg_mem() { return 0; }
FAKE_EXPORT int32_t bi_color2greybuf() { return 0; }
