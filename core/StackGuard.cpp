#include "StackGuard.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

#if defined(__GLIBC__)
// Where the main thread's stack began: set by the C library at start-up.
extern "C" void* __libc_stack_end;
#endif

namespace Vexmar {

namespace {

// The most native stack the engine uses. An unlimited or very large stack would otherwise let
// a runaway recursion take all memory before the guard trips.
constexpr size_t STACK_BUDGET = size_t(8) << 20;

// The guard's address in a stack of that size whose highest address is high.
uintptr_t limitIn(uintptr_t high, size_t size)
{
    const size_t used = std::min(size, STACK_BUDGET);
    // Leave a quarter of it for whatever runs between two checks.
    return high - used + used / 4;
}

#if defined(__GLIBC__)
// The main thread's stack, as the C library describes it but without reading the process's
// memory map, which takes a good part of a millisecond at every start: it ends at the page
// above where the stack began, and may grow to the stack limit, less what lies above that
// page (the arguments and environment, up to the name of the program at the very top).
// Null when the calling thread is another one.
uintptr_t mainThreadLimit(uintptr_t here)
{
    const auto page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t name = getauxval(AT_EXECFN);
    rlimit stack{};
    if (page == 0 || (page & (page - 1)) != 0 || name == 0 || getrlimit(RLIMIT_STACK, &stack) != 0)
        return 0;
    const uintptr_t high = (reinterpret_cast<uintptr_t>(__libc_stack_end) & ~(page - 1)) + page;
    const uintptr_t top = (name | (page - 1)) + 1;
    if (top < high || here >= high)
        return 0;
    size_t size = STACK_BUDGET;
    if (stack.rlim_cur != RLIM_INFINITY) {
        if (stack.rlim_cur < top - high)
            return 0;
        size = (static_cast<size_t>(stack.rlim_cur) - (top - high)) & ~(page - 1);
    }
    return high - here < std::min(size, STACK_BUDGET) ? limitIn(high, size) : 0;
}
#endif

// Lowest address the thread may use before the guard trips, or 0 when unknown.
uintptr_t computeLimit()
{
#if defined(__GLIBC__)
    const char probe = 0;
    if (const uintptr_t limit = mainThreadLimit(reinterpret_cast<uintptr_t>(&probe)))
        return limit;
#endif
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0 || !low || size == 0)
        return 0;
    return limitIn(reinterpret_cast<uintptr_t>(low) + size, size);
}

} // namespace

namespace stackGuard {

constinit thread_local uintptr_t limit [[gnu::tls_model("initial-exec")]] = 0;

uintptr_t firstLimit()
{
    limit = computeLimit() | 1;
    return limit;
}

} // namespace stackGuard

} // namespace Vexmar
