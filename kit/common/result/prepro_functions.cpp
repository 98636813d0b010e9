#include "result/prepro_functions.h"

#include "base/basic_exception.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

const char* const prepro_function_names[kPreproFunctionCount] = {
    "prepro_redefine_malloc", "prepro_redefine_realloc", "prepro_redefine_free", "prepro_redefine_aligned_malloc",
    "prepro_redefine_aligned_free", "prepro_redefine_gpu_malloc", "prepro_redefine_gpu_free", "bi_setup",
    "bi_set_thresh", "bi_set_smooth", "bi_set_contrast", "bi_set_undithering", "bi_set_normalize_magnitude",
    "bi_set_internal_gaussian_smoothing", "bi_set_debug_folder", "bi_gradl_do", "bi_gradl_do_with_resolution",
    "bi_upset", "skbitmap_mem", "skrotbmp_mem", "despeckl_c_mem", "despeckl_mem", "despeckl_selective",
    "lrm_init_mem", "lrm_do_horz", "lrm_do_vert", "lrm_exit", "bilinear_bitonal", "bicubic_bitonal",
    "bilinear_grey", "bicubic_grey", "bilinear_rgb", "bicubic_rgb", "sk_color_mem", "skrotdim",
    "skrotimg_bg_mem", "bi_color2greybuf",
};

shared_library::~shared_library()
{
    if (handle_ && auto_close_)
        dlclose(handle_);
    handle_ = nullptr;
}

bool shared_library::open(std::string& error)
{
    if (file_name_.empty() || file_name_.front() != '/') {
        error = "refusing to load " + file_name_ + ": not an absolute path";
        return false;
    }
    dlerror();
    handle_ = dlopen(file_name_.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error = message ? message : ("cannot load " + file_name_);
        return false;
    }
    return true;
}

prepro_functions PreproInstance::functions_{};
std::atomic<bool> PreproInstance::isInitialized_{false};

namespace {

std::mutex& binding_mutex()
{
    static std::mutex m;
    return m;
}

void module_anchor() {}

} // namespace

std::string PreproInstance::own_module_folder()
{
    Dl_info info{};
    std::string path;
    if (dladdr(reinterpret_cast<void*>(&module_anchor), &info) && info.dli_fname && info.dli_fname[0]) {
        char resolved[PATH_MAX];
        if (realpath(info.dli_fname, resolved))
            path = resolved;
    }
    if (path.empty() || path.front() != '/') {
        // The program itself: its name as given on the command line may be relative.
        char exe[PATH_MAX];
        const ssize_t n = readlink("/proc/self/exe", exe, sizeof(exe) - 1);
        if (n <= 0)
            return {};
        path.assign(exe, static_cast<size_t>(n));
    }
    return path.substr(0, path.find_last_of('/') + 1);
}

const prepro_functions* PreproInstance::get_global()
{
    if (isInitialized_.load(std::memory_order_acquire))
        return &functions_;
    std::lock_guard<std::mutex> lock(binding_mutex());
    // A caller that waited for the lock finds the table complete and must not rewrite it while
    // others already read it.
    if (isInitialized_.load(std::memory_order_acquire))
        return &functions_;
    static shared_library lib(own_module_folder() + kModuleFileName, true);
    if (!lib.handle()) {
        std::string error;
        if (!lib.open(error))
            throw common::KitError(error);
    }
    void** entries = reinterpret_cast<void**>(&functions_);
    for (int i = 0; i < kPreproFunctionCount; ++i)
        entries[i] = dlsym(lib.handle(), prepro_function_names[i]);
    if (functions_.prepro_redefine_malloc) {
        functions_.prepro_redefine_malloc(get_redefined_malloc());
        if (functions_.prepro_redefine_realloc)
            functions_.prepro_redefine_realloc(get_redefined_realloc());
        if (functions_.prepro_redefine_free)
            functions_.prepro_redefine_free(get_redefined_free());
        if (functions_.prepro_redefine_aligned_malloc)
            functions_.prepro_redefine_aligned_malloc(get_redefined_aligned_malloc());
        if (functions_.prepro_redefine_aligned_free)
            functions_.prepro_redefine_aligned_free(get_redefined_aligned_free());
    }
    isInitialized_.store(true, std::memory_order_release);
    return &functions_;
}

void PreproInstance::set_global(const prepro_functions& table)
{
    std::lock_guard<std::mutex> lock(binding_mutex());
    functions_ = table;
    isInitialized_.store(true, std::memory_order_release);
}
