#include "platform.h"

#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>
#include <utility>

namespace Vexmar::platform {

namespace {

constexpr size_t HUGE_PAGE = size_t(2) << 20;

// Whole huge pages: the system places a mapping of such a length on a huge-page boundary,
// where its pages can be huge ones.
size_t mappedLength(size_t bytes)
{
    return (bytes + HUGE_PAGE - 1) & ~(HUGE_PAGE - 1);
}

// The mapping released last, kept for the next block of its length: a big list copied again
// and again (each change to a shared copy makes one) then reuses pages already there, where a
// fresh mapping would have the system clear them for every copy. Only up to the size that the
// heap, too, keeps (tuneAllocator): a list of gigabytes let go gives its memory back at once.
constexpr size_t SPARE_LIMIT = size_t(64) << 20;

struct Spare {
    std::mutex lock;
    void* block = nullptr;
    size_t length = 0;
} spare;

} // namespace

void tuneAllocator()
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

void* allocateLarge(size_t bytes)
{
    if (bytes > SIZE_MAX - HUGE_PAGE)
        throw std::bad_alloc();
    const size_t length = mappedLength(bytes);
    {
        const std::lock_guard<std::mutex> hold(spare.lock);
        if (spare.block && spare.length == length)
            return std::exchange(spare.block, nullptr);
    }
    void* block = mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED)
        throw std::bad_alloc();
    // Refused, the block still serves in small pages.
    madvise(block, length, MADV_HUGEPAGE);
    return block;
}

void releaseLarge(void* block, size_t bytes) noexcept
{
    if (mappedLength(bytes) > SPARE_LIMIT) {
        munmap(block, mappedLength(bytes));
        return;
    }
    void* old;
    size_t oldLength;
    {
        const std::lock_guard<std::mutex> hold(spare.lock);
        old = std::exchange(spare.block, block);
        oldLength = std::exchange(spare.length, mappedLength(bytes));
    }
    if (old)
        munmap(old, oldLength);
}

} // namespace Vexmar::platform
