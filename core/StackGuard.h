#pragma once

namespace Vexmar {

// True when the calling thread's native stack is close to exhausted: deep recursion
// stops with a language error there instead of crashing the process.
bool nativeStackLow();

} // namespace Vexmar
