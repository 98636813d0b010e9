#include "components/handle_registry.h"

#include <mutex>
#include <unordered_map>

namespace zelkimp {

namespace {
std::mutex& registry_mutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<const void*, HandleKind>& registry()
{
    static std::unordered_map<const void*, HandleKind> r;
    return r;
}
} // namespace

void register_handle(const void* handle, HandleKind kind)
{
    std::lock_guard<std::mutex> lock(registry_mutex());
    registry()[handle] = kind;
}

bool is_live_handle(const void* handle, HandleKind kind)
{
    if (!handle)
        return false;
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto it = registry().find(handle);
    return it != registry().end() && it->second == kind;
}

bool unregister_handle(const void* handle, HandleKind kind)
{
    if (!handle)
        return false;
    std::lock_guard<std::mutex> lock(registry_mutex());
    auto it = registry().find(handle);
    if (it == registry().end() || it->second != kind)
        return false;
    registry().erase(it);
    return true;
}

} // namespace zelkimp
