#pragma once
// The terminal while a line is read: key by key and without echo, its size, and the signals
// that concern it. Everything is put back as it was when the line is done, and before the
// program stops or ends by a signal.

#include "Display.h"

#include <string>
#include <string_view>
#include <termios.h>

namespace lineedit {

// Signals that came while a line was read, acted on between two keys.
struct Signals {
    int fatal = 0;          // SIGINT, SIGTERM, SIGHUP or SIGQUIT
    bool stop = false;      // SIGTSTP: Ctrl+Z
    bool resized = false;   // SIGWINCH
    bool continued = false; // SIGCONT: after a stop
};

class Terminal {
public:
    Terminal(int in, int out) : m_in(in), m_out(out) {}

    // False when the terminal's mode cannot be read or set.
    bool enterRaw();
    // Puts the mode and the signal actions back; a fatal signal that came meanwhile then acts.
    void leaveRaw();

    ScreenSize size() const;
    // Whether TERM names a terminal that can move its cursor: one with a terminal description,
    // other than "dumb".
    static bool canMoveCursor();

    enum class Event { Input, Signal, End };
    // Waits for input, which is added to `input`, or for a signal.
    Event wait(std::string& input);
    Signals takeSignals();
    bool write(std::string_view text);

    // Stops the program as Ctrl+Z does, and goes on in the mode it had when it continues.
    void suspend();
    // Sets the mode for reading keys again, after something else may have changed it.
    void resume() { setRaw(); }
    [[noreturn]] void die(int signal);

private:
    int m_in, m_out;
    termios m_saved{};
    bool m_raw = false;

    void setRaw();
};

} // namespace lineedit
