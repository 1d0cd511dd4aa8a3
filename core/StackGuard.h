#pragma once

#include <cstdint>

namespace Vexmar {

namespace stackGuard {
// The lowest address the calling thread may use before the guard trips, with the low bit
// set once known (0: not asked yet). Constant-initialised, so reading it needs no
// thread-local initialisation call; the engine is linked into programs, never loaded later,
// so the cheap TLS model holds.
extern constinit thread_local uintptr_t limit [[gnu::tls_model("initial-exec")]];
uintptr_t firstLimit();
} // namespace stackGuard

// True when the calling thread's native stack is close to exhausted: deep recursion
// stops with a language error there instead of crashing the process. Inline: every nested
// run asks.
inline bool nativeStackLow()
{
    uintptr_t limit = stackGuard::limit;
    if (limit == 0) [[unlikely]]
        limit = stackGuard::firstLimit();
    // The address of a local: asking for the frame's would take a register from the caller.
    const char probe = 0;
    return reinterpret_cast<uintptr_t>(&probe) < limit;
}

} // namespace Vexmar
