// The handles that the C interface hands out, by kind. A handle is checked against the set of
// live handles of its kind before use, so a destroyed, foreign or wrong-kind handle is refused
// without reading the memory it points at. Process-wide and guarded by a mutex.
#pragma once

namespace zelkimp {

enum class HandleKind { BlobCalculator, LineSegmentDetector, Corrector, CornerSearchEngine, QualityEvaluator };

void register_handle(const void* handle, HandleKind kind);
// True when the handle is live and of that kind.
bool is_live_handle(const void* handle, HandleKind kind);
// Removes a live handle; false when it was not live (then nothing may be freed).
bool unregister_handle(const void* handle, HandleKind kind);

// The object behind a live handle of the kind, or null.
template <class T>
T* checked_handle(void* handle, HandleKind kind)
{
    return is_live_handle(handle, kind) ? static_cast<T*>(handle) : nullptr;
}

} // namespace zelkimp
