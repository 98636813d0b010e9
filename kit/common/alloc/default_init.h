// An allocator whose containers leave the new elements of a trivial type uninitialised where no
// value is given (resize(n), vector(n)): for work arrays whose every element is written before it
// is read, where zeroing them took as long as the work they serve.
#pragma once

#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace common
{

template <typename T, typename Base = std::allocator<T>> class DefaultInitAllocator : public Base
{
    using Traits = std::allocator_traits<Base>;

public:
    template <typename U> struct rebind {
        using other = DefaultInitAllocator<U, typename Traits::template rebind_alloc<U>>;
    };

    using Base::Base;
    DefaultInitAllocator() = default;

    template <typename U> void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>)
    {
        ::new (static_cast<void*>(p)) U;
    }
    template <typename U, typename... Args> void construct(U* p, Args&&... args)
    {
        Traits::construct(static_cast<Base&>(*this), p, std::forward<Args>(args)...);
    }
};

// A vector of work elements, left uninitialised when it grows with no value.
template <typename T> using WorkVector = std::vector<T, DefaultInitAllocator<T>>;

} // namespace common
