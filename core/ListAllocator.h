#pragma once
// The allocator of a list's elements. A big block is a mapping of its own, partly in huge
// pages (see platform::allocateLarge): a list growing one element at a time then faults in a
// fraction of the pages that fresh heap memory costs at every doubling of its block.

#include "platform.h"

#include <cstddef>
#include <new>

namespace Vexmar {

// Set while a list takes a block for elements that all follow at once (FilledBlock).
inline thread_local bool listBlockFilled = false;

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
        void* block = nullptr;
        // A list grows by doubling its block, so it fills at least half of it.
        if (bytes >= LARGE_BLOCK)
            block = platform::allocateLarge(bytes, listBlockFilled ? bytes : bytes / 2);
        return static_cast<T*>(block ? block : ::operator new(bytes));
    }
    void deallocate(T* p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < LARGE_BLOCK || !platform::releaseLarge(p, bytes))
            ::operator delete(p);
    }
    template <class U> bool operator==(const ListAllocator<U>&) const noexcept { return true; }
};

// While one lives, the blocks that lists take are filled whole at once (a copy, or room for
// elements that all follow), so huge pages may serve all of them.
class FilledBlock {
public:
    FilledBlock() : was(listBlockFilled) { listBlockFilled = true; }
    ~FilledBlock() { listBlockFilled = was; }
    FilledBlock(const FilledBlock&) = delete;
    FilledBlock& operator=(const FilledBlock&) = delete;

private:
    bool was;
};

// Room for n elements of a list that all follow at once.
template <class List> void reserveFilled(List& list, size_t n)
{
    const FilledBlock whole;
    list.reserve(n);
}

} // namespace Vexmar
