// The pre-processing module's flat functions, reached through one table of function pointers
// that is bound once per process from the module file next to the loading module, or installed
// ready-made by a host.
#pragma once

#include "alloc/alloc_hooks.h"

#include <atomic>
#include <cstdint>
#include <string>

struct stt_biparam;   // binarization parameter block of the module
// Line-removal context of the module, in the module's own field order: callers set the
// settings between creating the context and the removal calls.
struct stt_lrmcontext {
    unsigned char* pixels;
    int32_t height, width, bytes_per_row;
    int32_t zone_x0, zone_x1, zone_y0, zone_y1;
    int32_t horz_min_length;    // default 128
    int32_t horz_max_thickness; // default 16
    int32_t horz_max_gap, horz_dilate, horz_clean_x, horz_clean_y;
    int32_t vert_min_length;    // default 128
    int32_t vert_max_thickness; // default 16
    int32_t vert_max_gap, vert_dilate, vert_clean_x, vert_clean_y;
};

using prepro_row_callback = int32_t (*)(void* user, int32_t next, unsigned char* destination);
using prepro_progress_callback = int32_t (*)(void* context, int32_t percent);

// Entry order is the layout: a table filled by a host follows it.
struct prepro_functions {
    void (*prepro_redefine_malloc)(malloc_hook_t);
    void (*prepro_redefine_realloc)(realloc_hook_t);
    void (*prepro_redefine_free)(free_hook_t);
    void (*prepro_redefine_aligned_malloc)(aligned_malloc_hook_t);
    void (*prepro_redefine_aligned_free)(aligned_free_hook_t);
    void (*prepro_redefine_gpu_malloc)(malloc_gpu_hook_t);
    void (*prepro_redefine_gpu_free)(free_gpu_hook_t);
    stt_biparam* (*bi_setup)(prepro_row_callback);
    int32_t (*bi_set_thresh)(stt_biparam*, uint8_t);
    int32_t (*bi_set_smooth)(stt_biparam*, uint8_t);
    int32_t (*bi_set_contrast)(stt_biparam*, uint8_t);
    int32_t (*bi_set_undithering)(stt_biparam*, bool);
    int32_t (*bi_set_normalize_magnitude)(stt_biparam*, uint8_t);
    int32_t (*bi_set_internal_gaussian_smoothing)(stt_biparam*, bool);
    int32_t (*bi_set_debug_folder)(stt_biparam*, const char*);
    int32_t (*bi_gradl_do)(stt_biparam*, void*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                           unsigned char*);
    int32_t (*bi_gradl_do_with_resolution)(stt_biparam*, void*, int32_t bands, int32_t height, int32_t width,
                                           int32_t resolution, unsigned char* out);
    int32_t (*bi_upset)(stt_biparam*);
    int32_t (*skbitmap_mem)(unsigned char*, int32_t height, int32_t width, int32_t bytes_per_line,
                            int32_t* numerator, int32_t* denominator, int32_t* new_height, int32_t* new_width);
    int32_t (*skrotbmp_mem)(int32_t numerator, int32_t denominator, unsigned char* source, int32_t height,
                            int32_t width, int32_t bytes_per_line, unsigned char* destination, int32_t dst_height,
                            int32_t dst_width, int32_t dst_bytes_per_line, prepro_progress_callback);
    int32_t (*despeckl_c_mem)(unsigned char*, int32_t height, int32_t width, int32_t bytes_per_line,
                              int32_t speck, int32_t dilation);
    int32_t (*despeckl_mem)(unsigned char*, int32_t height, int32_t width, int32_t bytes_per_line, int32_t speck);
    int32_t (*despeckl_selective)(unsigned char*, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t);
    stt_lrmcontext* (*lrm_init_mem)(unsigned char*, int32_t height, int32_t width, int32_t bytes_per_line);
    int32_t (*lrm_do_horz)(stt_lrmcontext*);
    int32_t (*lrm_do_vert)(stt_lrmcontext*);
    int32_t (*lrm_exit)(stt_lrmcontext*);
    int32_t (*bilinear_bitonal)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    int32_t (*bicubic_bitonal)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    int32_t (*bilinear_grey)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    int32_t (*bicubic_grey)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    int32_t (*bilinear_rgb)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    int32_t (*bicubic_rgb)(unsigned char*, int32_t, int32_t, int32_t, unsigned char*, int32_t, int32_t, int32_t);
    int32_t (*sk_color_mem)(prepro_row_callback, void* user, int32_t bands, int32_t height, int32_t width,
                            int32_t* numerator, int32_t* denominator);
    int32_t (*skrotdim)(int32_t numerator, int32_t denominator, int32_t height, int32_t width, int32_t* new_height,
                        int32_t* new_width);
    int32_t (*skrotimg_bg_mem)(int32_t numerator, int32_t denominator, int32_t bands, unsigned char* buffer,
                               int32_t height, int32_t width, const unsigned char* background,
                               int32_t target_height, int32_t target_width, prepro_progress_callback);
    int32_t (*bi_color2greybuf)(int32_t mode, prepro_row_callback, void* user, void* image, int32_t, int32_t,
                                int32_t, int32_t, int32_t, int32_t, int32_t, unsigned char* destination,
                                int32_t length, int32_t, int32_t);
};

constexpr int kPreproFunctionCount = 37;
static_assert(sizeof(prepro_functions) == kPreproFunctionCount * sizeof(void*));

// The export names of the table's entries, in table order.
extern const char* const prepro_function_names[kPreproFunctionCount];

// A loaded shared library, closed on destruction when auto-close is on.
class shared_library {
public:
    shared_library(std::string file_name, bool auto_close) : file_name_(std::move(file_name)), auto_close_(auto_close) {}
    shared_library(const shared_library&) = delete;
    shared_library& operator=(const shared_library&) = delete;
    ~shared_library();

    const std::string& file_name() const { return file_name_; }
    void* handle() const { return handle_; }
    // Opens the file by its path (never through the library search path); the loader's message on failure.
    bool open(std::string& error);

private:
    std::string file_name_;
    void* handle_ = nullptr;
    bool auto_close_;
};

class PreproInstance {
public:
    // The bound table: loads "libquneprepro.so" from the folder of the module this code lives in
    // on first use; throws std::runtime_error with the loader's message when it cannot.
    static const prepro_functions* get_global();
    // Installs a host's table; no module is loaded and no allocator hook handed over.
    static void set_global(const prepro_functions& table);
    static bool is_initialized() { return isInitialized_.load(std::memory_order_acquire); }

    static constexpr const char* kModuleFileName = "libquneprepro.so";

    // Folder of the module (shared library or program) holding this code, absolute.
    static std::string own_module_folder();

private:
    static prepro_functions functions_;
    static std::atomic<bool> isInitialized_;
};
