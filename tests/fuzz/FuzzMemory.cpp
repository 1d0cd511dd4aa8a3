// operator new and delete over malloc and free, which the sanitizers still watch, with the
// budget of FuzzMemory.h. Aligned forms stay the runtime's: nothing here asks for them.

#include "FuzzMemory.h"

#include <cstdlib>
#include <new>

namespace {
// Constant-initialised, so that reading it needs no initialisation call, also at start-up.
thread_local MemoryBudget* active = nullptr;
} // namespace

MemoryBudget::MemoryBudget(size_t blockLimit, size_t total) : blockLimit(blockLimit), left(total)
{
    active = this;
}

MemoryBudget::~MemoryBudget()
{
    active = nullptr;
}

void* MemoryBudget::allocate(size_t size)
{
    if (MemoryBudget* b = active) {
        if (size > b->blockLimit || size > b->left)
            throw std::bad_alloc();
        b->left -= size;
    }
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}

void* operator new(size_t size)
{
    return MemoryBudget::allocate(size);
}

void* operator new[](size_t size)
{
    return MemoryBudget::allocate(size);
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    try {
        return MemoryBudget::allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

void* operator new[](size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}

void operator delete(void* p) noexcept
{
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    std::free(p);
}

void operator delete(void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete[](void* p, size_t) noexcept
{
    std::free(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    std::free(p);
}
