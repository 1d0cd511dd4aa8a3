#pragma once
// A memory budget for fuzz targets whose inputs can ask for any amount of memory, such as
// s = "x"; while(1; s += s). While a budget lives on a thread (one at a time), operator new
// throws std::bad_alloc there for a block above the block limit, or once the blocks
// allocated since the budget began add up past the total. Freed blocks still count, so the
// total bounds the time spent copying as well as the memory held. Tests use it too, to make
// the allocations of an input fail at a chosen point.

#include <cstddef>

class MemoryBudget {
public:
    MemoryBudget(size_t blockLimit, size_t total);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;

    // What operator new does: a block under the calling thread's budget, if it has one.
    static void* allocate(size_t size);

private:
    size_t blockLimit;
    size_t left;
};
