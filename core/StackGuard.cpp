#include "StackGuard.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace Vexmar {

namespace {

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
    // Leave a quarter of the stack, at most 2 MB, for whatever runs between two checks.
    const size_t margin = std::min<size_t>(size / 4, size_t(2) << 20);
    return reinterpret_cast<uintptr_t>(low) + margin;
}

} // namespace

bool nativeStackLow()
{
    // Constant-initialised, so that reading it needs no thread-local initialisation call;
    // the engine is linked into programs, never loaded later, so the cheap TLS model holds.
    static thread_local uintptr_t limit [[gnu::tls_model("initial-exec")]] = 0;
    if (limit == 0)
        limit = computeLimit() | 1;
    return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)) < limit;
}

} // namespace Vexmar
