#include "prepro_classifier.h"

#include "result/prepro_functions.h"

#include <dlfcn.h>

#include <array>
#include <memory>
#include <mutex>

namespace qunejbig2 {

namespace {

std::mutex& binding_mutex()
{
    static std::mutex m;
    return m;
}

// Bound once, under the mutex; read-only afterwards.
classifier_operations g_operations{};
void* (*g_setup)() = nullptr;
bool g_bound = false;

// The classifier's set-up takes the host's three contexts, which symbol matching does not use.
void* setup_without_contexts(void*, void*, void*) { return g_setup ? g_setup() : nullptr; }

template <typename Slot>
bool bind(void* module, const char* name, Slot& slot, std::string& error)
{
    void* f = dlsym(module, name);
    if (!f) {
        error = std::string("the pre-processing module has no ") + name;
        return false;
    }
    slot = reinterpret_cast<Slot>(f);
    return true;
}

bool bind_all(void* m, classifier_operations& op, std::string& error)
{
    return bind(m, "tm_add_symbol_bitmap", op.add_symbol_bitmap, error) && bind(m, "tm_do", op.process_page, error) &&
           bind(m, "tm_get_instance_next_in_symbol", op.get_instance_next_in_symbol, error) &&
           bind(m, "tm_get_instance_position", op.get_instance_position, error) &&
           bind(m, "tm_get_symbol_first", op.get_symbol_first, error) &&
           bind(m, "tm_get_symbol_next", op.get_symbol_next, error) &&
           bind(m, "tm_get_symbol_first_instance", op.get_symbol_first_instance, error) &&
           bind(m, "tm_get_symbol_dim", op.get_symbol_dim, error) && bind(m, "tm_set_max_dim", op.set_max_dim, error) &&
           bind(m, "tm_set_min_pixels", op.set_min_pixels, error) &&
           bind(m, "tm_set_no_singleton", op.set_no_singleton, error) && bind(m, "tm_upset", op.destroy, error) &&
           bind(m, "tm_setup_mem", g_setup, error) && bind(m, "tm_get_nsymbols", op.get_nsymbols, error) &&
           bind(m, "tm_get_ninstances", op.get_ninstances, error) &&
           bind(m, "tm_set_instances_removal", op.set_instances_removal, error) &&
           bind(m, "tm_set_threshold", op.set_threshold, error);
}

} // namespace

const classifier_operations* prepro_classifier(const std::string& module_path, std::string& error)
{
    std::lock_guard<std::mutex> lock(binding_mutex());
    if (g_bound)
        return &g_operations;
    // Kept loaded for the life of the process: the table points into it.
    static std::unique_ptr<shared_library> module;
    if (!module || !module->handle()) {
        module = std::make_unique<shared_library>(module_path, false);
        if (!module->open(error))
            return nullptr;
    }
    classifier_operations op{};
    if (!bind_all(module->handle(), op, error))
        return nullptr;
    op.setup = setup_without_contexts;
    g_operations = op;
    g_bound = true;
    return &g_operations;
}

const classifier_operations* prepro_classifier(std::string& error)
{
    return prepro_classifier(PreproInstance::own_module_folder() + PreproInstance::kModuleFileName, error);
}

} // namespace qunejbig2
