#pragma once
// A stand-in for the operating-system services of platform.h, for fuzz targets that run
// commands: nothing reaches the real system, and everything is the same in every run.
//  - Files live in a small table in memory: a few files of a few kilobytes, so the file
//    commands succeed and fail as on a disk that is nearly full.
//  - The clock starts at 0 and moves 1 ms per reading; Beep moves it by the tone's duration
//    without waiting or sounding.
//  - Exec starts nothing: it succeeds for a file of the table and fails for anything else.

namespace Vexmar::platform {

// Back to the state every input starts from: the clock at 0 and the preloaded files only,
// "data.txt" (lines with LF, CR LF and a lone CR), "script.vx" (a script for Load) and
// "broken.txt" (whose reading fails after its first bytes).
void resetStandIn();

} // namespace Vexmar::platform
