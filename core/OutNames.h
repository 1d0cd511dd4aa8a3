#pragma once
// Names of the global labels that hold the result list and the latest result, and the
// range of the result index.

#include <limits>

namespace Vexmar {

inline constexpr char OUT_LIST[] = "outl";
inline constexpr char OUT_STR[] = "out";

// The index is an int and the next stored result takes the one above it; -1 means nothing
// stored. A list that reaches the last index starts again, like one the user changed.
inline constexpr int OUT_INDEX_MAX = std::numeric_limits<int>::max() - 1;
inline bool validOutIndex(int index) { return index >= -1 && index <= OUT_INDEX_MAX; }

} // namespace Vexmar
