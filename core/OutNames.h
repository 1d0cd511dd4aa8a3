#pragma once
// Names of the global labels that hold the result list and the latest result.

namespace Vexmar {

inline constexpr char OUT_LIST[] = "outl";
inline constexpr char OUT_STR[] = "out";

} // namespace Vexmar
