// Big lists take the memory their elements need and little more, at every length: whole huge
// pages serve only where no list can leave much of one unfilled.

#include "EvalHelper.h"

#include <gtest/gtest.h>

#include <fstream>
#include <malloc.h>
#include <string>
#include <unistd.h>

using namespace Vexmar;

// AddressSanitizer holds freed heap blocks back for a while, and a growing list passes through
// heap blocks before its block is a mapping of its own: there only lists made whole count.
#if defined(__SANITIZE_ADDRESS__)
#define FREED_HEAP_HELD_BACK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define FREED_HEAP_HELD_BACK 1
#endif
#endif

namespace {

long residentBytes()
{
    long pages = 0, residentPages = 0;
    std::ifstream("/proc/self/statm") >> pages >> residentPages;
    return residentPages * sysconf(_SC_PAGESIZE);
}

struct MemoryCase {
    const char* what;
    const char* make; // make(k): the k-th list, of `elements` elements
    long elements;
    bool grown = false; // one element at a time
};

} // namespace

TEST(ListMemory, ListsTakeLittleMoreThanTheirElements)
{
    // Lengths just past the sizes where a block crosses a huge page or a doubling, each list
    // made as many times as it takes to hold about 96 MiB of elements.
    const MemoryCase rows[] = {
        {"made whole, just over 1 MiB", "make(k) = Table(43691, '#')", 43691},
        {"made whole, just over 2 MiB", "make(k) = Table(90000, '#')", 90000},
        {"made whole, just over 4 MiB", "make(k) = Table(174763, '#')", 174763},
        {"copied for a change", "make(k) = (m = base, m[0] = k, m)", 90000},
        {"grown, just over half its 3 MiB block", "make(k) = grow(65537)", 65537, true},
        {"grown, just over 4 MiB of its 6 MiB block", "make(k) = grow(174763)", 174763, true},
    };
    constexpr long ALL = 96L << 20;
    // The freed block kept for the next one of its length, and the heap's own.
    constexpr long SLACK = 8L << 20;
    for (const MemoryCase& row : rows) {
#ifdef FREED_HEAP_HELD_BACK
        if (row.grown)
            continue;
#endif
        vxtest::Session s;
        s.run("grow(n) = (l = {}, for(i = 0; i < n; i++; l += {i}), l)");
        s.run("base = Table(90000, '#'); 0");
        s.run(row.make);
        const long lists = ALL / (row.elements * long(sizeof(DataObject)));
        malloc_trim(0); // so the lists cannot take heap memory that other tests left resident
        const long before = residentBytes();
        ASSERT_EQ(s.run("ls = Table(" + std::to_string(lists) + ", 'make(#)'); Size(ls)"),
                  std::to_string(lists));
        const long taken = residentBytes() - before;
        const long elements = lists * row.elements * long(sizeof(DataObject));
        EXPECT_GE(taken, elements - SLACK) << row.what;
        EXPECT_LE(taken, elements + elements / 8 + SLACK) << row.what << ": " << (taken >> 20) << " MiB for "
                                                          << (elements >> 20) << " MiB of elements";
    }
}
