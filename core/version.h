#pragma once

namespace Vexmar::version {

inline constexpr char title_str[] = "Vexmar";
// The help generator puts this after the title and a space to fill @VERSION@.
inline constexpr char version_str[] = "(1.0.0.0 - Dec 14 2026)";
inline constexpr char copyright_str[] = "Copyright (C) 2026 the Vexmar developers";

} // namespace Vexmar::version
