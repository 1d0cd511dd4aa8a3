#include "platform.h"

#include <algorithm>
#include <cstdint>
#include <malloc.h>
#include <mutex>
#include <new>
#include <set>
#include <sys/mman.h>
#include <utility>

namespace Vexmar::platform {

namespace {

constexpr size_t PAGE = 4096;
constexpr size_t HUGE_PAGE = size_t(2) << 20;
// A huge page may hold at most this part of the elements before it unfilled (an eighth).
constexpr size_t WASTE_PARTS = 8;

size_t roundUp(size_t n, size_t unit)
{
    return (n + unit - 1) & ~(unit - 1);
}

// The block's pages, and whole huge pages where that adds no more than an eighth, so that a
// huge page can serve the block's end too.
size_t mappedLength(size_t bytes)
{
    const size_t whole = roundUp(bytes, HUGE_PAGE);
    return (whole - bytes) * WASTE_PARTS <= bytes ? whole : roundUp(bytes, PAGE);
}

// Whether the huge page at offset at may serve a block whose first filled bytes are written:
// once the page is touched the elements reach at least max(at, filled), and what the page
// holds beyond them must stay within an eighth of them.
bool hugePageFits(size_t at, size_t filled)
{
    const size_t least = std::max(at, filled);
    const size_t end = at + HUGE_PAGE;
    return end <= least || (end - least) * WASTE_PARTS <= least;
}

// Marks the stretches of the block where huge pages fit, and the rest as taking none, so that
// a system that gives every mapping huge pages keeps to the rule too.
void advise(char* block, size_t length, size_t filled)
{
    const auto fits = [&](size_t at) { return at + HUGE_PAGE <= length && hugePageFits(at, filled); };
    for (size_t from = 0; from < length;) {
        const bool huge = fits(from);
        size_t to = from + HUGE_PAGE;
        while (to < length && fits(to) == huge)
            to += HUGE_PAGE;
        to = std::min(to, length);
        madvise(block + from, to - from, huge ? MADV_HUGEPAGE : MADV_NOHUGEPAGE);
        from = to;
    }
}

// Whether any huge page would serve such a block.
bool servesHugePages(size_t length, size_t filled)
{
    for (size_t at = 0; at + HUGE_PAGE <= length; at += HUGE_PAGE)
        if (hugePageFits(at, filled))
            return true;
    return false;
}

// A fresh mapping that starts on a huge-page boundary, where its huge pages can lie.
char* mapAligned(size_t length)
{
    const size_t over = length + HUGE_PAGE - PAGE;
    void* const mapped = mmap(nullptr, over, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED)
        throw std::bad_alloc();
    char* const begin = static_cast<char*>(mapped);
    char* const block = reinterpret_cast<char*>(roundUp(reinterpret_cast<uintptr_t>(begin), HUGE_PAGE));
    if (block > begin)
        munmap(begin, block - begin);
    if (begin + over > block + length)
        munmap(block + length, begin + over - (block + length));
    return block;
}

// Only up to the size that the heap, too, keeps (tuneAllocator): a list of gigabytes let go
// gives its memory back at once.
constexpr size_t SPARE_LIMIT = size_t(64) << 20;

struct Mappings {
    std::mutex lock;
    std::set<void*> inUse;
    // The mapping released last, kept for the next block of its length: a big list copied
    // again and again (each change to a shared copy makes one) then reuses pages already
    // there, where a fresh mapping would have the system clear them for every copy.
    void* spare = nullptr;
    size_t spareLength = 0;
} mappings;

} // namespace

void tuneAllocator()
{
    mallopt(M_MMAP_THRESHOLD, 64 << 20);
    mallopt(M_TRIM_THRESHOLD, 128 << 20);
}

void* allocateLarge(size_t bytes, size_t filled)
{
    if (bytes > SIZE_MAX - 2 * HUGE_PAGE)
        throw std::bad_alloc();
    const size_t length = mappedLength(bytes);
    if (!servesHugePages(length, filled))
        return nullptr;
    char* block = nullptr;
    {
        const std::lock_guard<std::mutex> hold(mappings.lock);
        if (mappings.spare && mappings.spareLength == length)
            block = static_cast<char*>(std::exchange(mappings.spare, nullptr));
    }
    if (block) {
        // What the last list left beyond this one's sure part would be this list's to keep.
        const size_t kept = roundUp(filled, PAGE);
        if (kept < length)
            madvise(block + kept, length - kept, MADV_DONTNEED);
    } else {
        block = mapAligned(length);
    }
    advise(block, length, filled);
    try {
        const std::lock_guard<std::mutex> hold(mappings.lock);
        mappings.inUse.insert(block);
    } catch (...) {
        munmap(block, length);
        throw;
    }
    return block;
}

bool releaseLarge(void* block, size_t bytes) noexcept
{
    const size_t length = mappedLength(bytes);
    void* unmap = block;
    size_t unmapLength = length;
    {
        const std::lock_guard<std::mutex> hold(mappings.lock);
        if (mappings.inUse.erase(block) == 0)
            return false;
        if (length <= SPARE_LIMIT) {
            unmap = std::exchange(mappings.spare, block);
            unmapLength = std::exchange(mappings.spareLength, length);
        }
    }
    if (unmap)
        munmap(unmap, unmapLength);
    return true;
}

} // namespace Vexmar::platform
