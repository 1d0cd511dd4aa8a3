#pragma once
// The few operating-system services the commands need, behind one small interface.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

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

enum class ReadStatus { Done, CannotOpen, Failed };
// Hands the bytes of a file from offset from up to offset to, in chunks, to take until it
// returns false. Failed: a read error, which no caller may take for the end of the file.
// Regular files, devices and pipes are read; a directory and a FIFO that nobody writes to
// cannot be opened. A position that cannot be set reads nothing.
ReadStatus readFile(const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take);
// Reads a whole file; false when it cannot be opened or a read fails.
bool readWholeFile(const std::string& path, std::string& contents);

} // namespace Vexmar::platform
