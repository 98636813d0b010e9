// Loggers made for the caller. The setters only touch loggers that came from
// vekE_logger_create: anything else handed to them is refused, never cast and written.
#include "quneocr.h"
#include "vek_export.h"
#include "vek_logger.h"

#include <mutex>
#include <new>
#include <unordered_set>

namespace {

std::mutex g_created_mutex;
std::unordered_set<const void*>& created()
{
    static auto* set = new std::unordered_set<const void*>;
    return *set;
}

VekLogger_from_functor_5* ours(VekLogger* logger)
{
    std::lock_guard lock(g_created_mutex);
    return logger && created().count(logger) ? static_cast<VekLogger_from_functor_5*>(logger) : nullptr;
}

} // namespace

VEK_EXPORT VekLogger* vekE_logger_create(vek_log_cb callback, void* context)
{
    try {
        auto* logger = new VekLogger_from_functor_5(callback, context, 192, 0, 1);
        std::lock_guard lock(g_created_mutex);
        try {
            created().insert(logger);
        } catch (...) {
            delete logger;
            return nullptr;
        }
        return logger;
    } catch (...) {
        return nullptr;
    }
}

VEK_EXPORT int vekE_logger_set_callback(VekLogger* logger, vek_log_cb callback)
{
    auto* l = ours(logger);
    if (!l)
        return -3;
    l->setCallback(callback);
    return 0;
}

VEK_EXPORT int vekE_logger_set_handle(VekLogger* logger, void* context)
{
    auto* l = ours(logger);
    if (!l)
        return -3;
    l->setContext(context);
    return 0;
}

VEK_EXPORT int vekE_logger_set_level(VekLogger* logger, int64_t severity)
{
    auto* l = ours(logger);
    if (!l)
        return -3;
    uint64_t s = uint64_t(severity);
    if (s != 120 && s != 140 && s != 160 && s != 180 && s != 192)
        return -3;
    l->setFilter(int(s), 0, 1);
    return 0;
}

VEK_EXPORT void vekE_logger_destroy(VekLogger* logger)
{
    {
        std::lock_guard lock(g_created_mutex);
        if (!logger || !created().erase(logger))
            return;
    }
    delete logger;
}
