#include "StackGuard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace Vexmar {

namespace {

// The most native stack the engine uses. An unlimited or very large stack would otherwise let
// a runaway recursion take all memory before the guard trips.
constexpr size_t STACK_BUDGET = size_t(8) << 20;

// Lowest address the thread may use before the guard trips, or 0 when unknown.
uintptr_t computeLimit()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0)
        return 0;
    void* low = nullptr;
    size_t size = 0;
    const int rc = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (rc != 0 || !low || size == 0)
        return 0;
    const uintptr_t high = reinterpret_cast<uintptr_t>(low) + size;
    const size_t used = std::min(size, STACK_BUDGET);
    // Leave a quarter of it for whatever runs between two checks.
    return high - used + used / 4;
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
