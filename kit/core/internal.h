// What the framework's sources share: the counted object behind every handle, the way handles
// are made and read, and the throw helpers.
#pragma once

#include <cerrno>
#include <cstring>
#include <string>

#include "Qune15/Qune15.h"

#include <string>
#include <utility>

namespace Qune::detail {

struct Object {
    volatile long references = 1; // the handle that made it holds the first
    virtual ~Object() = default;
};

struct Access {
    // A new handle of type H adopting a new object.
    template <class H, class T, class... Args>
    static H make(Args&&... args)
    {
        return H(new T(std::forward<Args>(args)...));
    }
    // The object of type T behind a handle; an empty or foreign handle is refused.
    template <class T>
    static T& get(const CHandle& handle, const char* what)
    {
        auto* object = dynamic_cast<T*>(handle.object());
        if (!object)
            throw CQUNEException(QUNE_ERR_INVALID_ARGUMENT, std::string(what) + ": the handle is empty or of another kind");
        return *object;
    }
    template <class T>
    static T* find(const CHandle& handle)
    {
        return dynamic_cast<T*>(handle.object());
    }
    // A handle sharing an object another handle holds.
    template <class H>
    static H share(Object* object)
    {
        if (object)
            qune_atomic_increment(&object->references);
        return H(object);
    }
};

[[noreturn]] inline void fail(QUNE_ERROR code, std::string message) { throw CQUNEException(code, std::move(message)); }

// Why a document file could not be written, for its message: a full disk (or a file-size limit,
// which a user meets the same way) is said so; other system errors in the system's words.
inline std::string writeFailureText(int err)
{
    if (err == ENOSPC || err == EDQUOT || err == EFBIG)
        return "there is no space left on the disk";
    return err ? std::strerror(err) : "the file could not be written";
}

} // namespace Qune::detail
