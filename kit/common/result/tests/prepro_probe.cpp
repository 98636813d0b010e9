// A module that binds the pre-processing table through its own copy of the kit code, so that
// tests can place it in a folder of their choosing and see what it loads from there.
#include "result/prepro_functions.h"

#include <cstring>
#include <exception>

#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

// The bound table, or null with the refusal's text in the buffer.
PROBE_EXPORT const prepro_functions* probe_get_table(char* error, int size)
{
    try {
        return PreproInstance::get_global();
    } catch (const std::exception& e) {
        std::strncpy(error, e.what(), static_cast<size_t>(size) - 1);
        error[size - 1] = 0;
        return nullptr;
    }
}

PROBE_EXPORT void probe_set_table(const prepro_functions* table) { PreproInstance::set_global(*table); }
