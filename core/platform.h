#pragma once
// The few operating-system services the commands need, behind one small interface.

#include <cstdint>
#include <string>

namespace Vexmar::platform {

// Milliseconds since system start, wrapping at 2^32.
uint32_t tickCount();
// A tone of the given frequency (Hz) for the given milliseconds; takes that long even when silent.
void beep(uint32_t frequency, uint32_t duration);
// Opens a document or starts a program with a parameter text, without a shell and without
// waiting for it; false when the file does not exist or cannot be started.
bool shellOpen(const std::string& file, const std::string& parameters);
// Keeps large freed blocks in the process: values grow one element at a time, and glibc's
// default of returning every large block to the system makes each copy of a big list fault
// in fresh pages. Called once by each program at start-up.
void tuneAllocator();
// Reads a whole regular file; false when the path cannot be opened or names no regular file.
bool readRegularFile(const std::string& path, std::string& contents);

} // namespace Vexmar::platform
