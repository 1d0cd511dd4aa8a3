#pragma once
// The allocator of a list's elements. A big block is a mapping of its own in huge pages (see
// platform::allocateLarge): a list growing one element at a time then faults in a fraction of
// the pages that fresh heap memory costs at every doubling of its block.

#include "platform.h"

#include <cstddef>
#include <new>

namespace Vexmar {

template <class T> struct ListAllocator {
    using value_type = T;
    // Smaller blocks come from the heap: such lists are many and are copied and freed often,
    // the heap hands a freed block to the next copy without a fault, and whole huge pages
    // would waste much of a small block.
    static constexpr size_t LARGE_BLOCK = size_t(1) << 20;

    ListAllocator() = default;
    template <class U> ListAllocator(const ListAllocator<U>&) noexcept {}

    T* allocate(size_t n)
    {
        const size_t bytes = n * sizeof(T);
        return static_cast<T*>(bytes < LARGE_BLOCK ? ::operator new(bytes) : platform::allocateLarge(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < LARGE_BLOCK)
            ::operator delete(p);
        else
            platform::releaseLarge(p, bytes);
    }
    template <class U> bool operator==(const ListAllocator<U>&) const noexcept { return true; }
};

} // namespace Vexmar
