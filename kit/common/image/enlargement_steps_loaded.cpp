// The enlargement's steps from the enlargement module, loaded by absolute path the first time a
// page needs them: the build tree's module (QUNE_ENLARGEMENT_BUILT), else the installed one
// (QUNE_ENLARGEMENT_INSTALLED). The module stays loaded for the rest of the process.
//
// A library loaded after the program started has every symbol its relocations name looked up
// through the program's libraries first (some thirty), then through its own. Debian's OpenBLAS,
// which OpenCV brings in through BLAS and LAPACK, binds 12,000 of its own symbols so, 9 ms a
// load; loaded first on its own, its own symbols ahead of the program's (RTLD_DEEPBIND: a C
// library that the program's libraries define nothing of), it finds each at once, and the
// module's load costs what OpenCV cost linked at the start. The sanitizers' runtimes refuse
// RTLD_DEEPBIND: their builds load the module alone.
#include "image/enlargement_steps.h"

#include "base/basic_exception.h"

#include <dlfcn.h>
#include <unistd.h>

#include <mutex>
#include <string>

namespace common {

namespace {

template <class F> bool bind(void* module, const char* name, F& out)
{
    out = reinterpret_cast<F>(dlsym(module, name));
    return out != nullptr;
}

// GCC tells a sanitizer's build by these, clang by __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define QUNE_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define QUNE_SANITIZED 1
#endif
#endif

void load_blas_ahead()
{
#ifndef QUNE_SANITIZED
    // Only a matter of time: where there is no such library the module loads its own BLAS.
    dlopen("libopenblas.so.0", RTLD_LAZY | RTLD_LOCAL | RTLD_DEEPBIND);
#endif
}

// The steps of the first module that loads and has all three; `problem` says why none served.
EnlargementSteps load_steps(std::string& problem)
{
    load_blas_ahead();
    for (const char* path : {QUNE_ENLARGEMENT_BUILT, QUNE_ENLARGEMENT_INSTALLED}) {
        if (access(path, F_OK) != 0) {
            problem += std::string(problem.empty() ? "" : "; ") + path + " is missing";
            continue;
        }
        void* module = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
        if (!module) {
            const char* why = dlerror();
            problem += std::string(problem.empty() ? "" : "; ") + (why ? why : path);
            continue;
        }
        EnlargementSteps s;
        if (bind(module, "qune_enlargement_resize", s.resize) && bind(module, "qune_enlargement_blur", s.blur) &&
            bind(module, "qune_enlargement_cut", s.cut))
            return s;
        dlclose(module);
        problem += std::string(problem.empty() ? "" : "; ") + path + " lacks the enlargement's functions";
    }
    return {};
}

} // namespace

const EnlargementSteps& enlargement_steps()
{
    static std::once_flag once;
    static EnlargementSteps steps;
    static std::string problem;
    std::call_once(once, [] { steps = load_steps(problem); });
    if (!steps.resize)
        throw KitError("the enlargement module cannot be loaded (" + problem +
                       "): a page with small letters cannot be enlarged");
    return steps;
}

} // namespace common
