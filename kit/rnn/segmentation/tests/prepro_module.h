// The pre-processing module the program loads beside its own libraries, bound by absolute path
// for the segmentor tests (their programs lie elsewhere), before any segmentor is made.
#pragma once

#include "result/prepro_functions.h"

#include <dlfcn.h>

namespace nn_test {

inline bool bind_prepro_module()
{
    void* module = dlopen(QUNE_PREPRO_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module)
        return false;
    prepro_functions table{};
    void** entries = reinterpret_cast<void**>(&table);
    for (int i = 0; i < kPreproFunctionCount; ++i)
        entries[i] = dlsym(module, prepro_function_names[i]);
    PreproInstance::set_global(table);
    return true;
}

// Bound as the test program starts.
inline const bool prepro_bound = bind_prepro_module();

} // namespace nn_test
