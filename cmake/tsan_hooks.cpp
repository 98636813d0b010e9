// Linked into every program of a ThreadSanitizer build. OpenCV's parallel loops run on oneTBB's
// threads, and the hand-over of a loop's work to them happens inside uninstrumented code: the
// run time would report every picture handed to such a loop as raced. Where OpenCV is loaded,
// its loops run on the calling thread instead (its results do not depend on the thread count).
#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

namespace {

int find_opencv_core(struct dl_phdr_info* info, size_t, void* data)
{
    if (info->dlpi_name && std::strstr(info->dlpi_name, "/libopencv_core.so")) {
        *static_cast<std::string*>(data) = info->dlpi_name;
        return 1;
    }
    return 0;
}

__attribute__((constructor)) void run_opencv_loops_on_the_calling_thread()
{
    std::string path;
    dl_iterate_phdr(find_opencv_core, &path);
    if (path.empty())
        return;
    void* core = dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
    if (!core)
        return;
    using SetNumThreads = void (*)(int);
    if (auto set = reinterpret_cast<SetNumThreads>(dlsym(core, "_ZN2cv13setNumThreadsEi")))
        set(0);
    dlclose(core);
}

} // namespace
