#include "Terminal.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lineedit {

namespace {

constexpr int CAUGHT[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP, SIGWINCH, SIGCONT};

// What the handler saw; the editor acts on it between two keys, where it is safe to.
volatile sig_atomic_t fatalSignal = 0, stopped = 0, resized = 0, continued = 0;
// The handler wakes the wait for input through this pipe.
int wakeRead = -1, wakeWrite = -1;
struct sigaction previous[std::size(CAUGHT)];

void note(int signal)
{
    const int savedErrno = errno;
    if (signal == SIGTSTP)
        stopped = 1;
    else if (signal == SIGWINCH)
        resized = 1;
    else if (signal == SIGCONT)
        continued = 1;
    else
        fatalSignal = signal;
    const char byte = 0;
    [[maybe_unused]] const ssize_t ignored = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

// A signal that the program was started to ignore stays ignored, as a shell without job control
// wants for Ctrl+Z.
void catchSignals()
{
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < std::size(CAUGHT); ++i) {
        sigaction(CAUGHT[i], &action, &previous[i]);
        if (previous[i].sa_handler == SIG_IGN)
            sigaction(CAUGHT[i], &previous[i], nullptr);
    }
}

void releaseSignals()
{
    for (size_t i = 0; i < std::size(CAUGHT); ++i)
        sigaction(CAUGHT[i], &previous[i], nullptr);
}

void raiseAsDefault(int signal)
{
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    sigprocmask(SIG_UNBLOCK, &only, nullptr);
    raise(signal);
}

bool exists(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Where curses looks for terminal descriptions, in its order.
bool hasDescription(const char* term)
{
    std::string dirs;
    if (const char* own = std::getenv("TERMINFO"))
        dirs += std::string(own) + ':';
    if (const char* home = std::getenv("HOME"))
        dirs += std::string(home) + "/.terminfo:";
    if (const char* more = std::getenv("TERMINFO_DIRS"))
        dirs += std::string(more) + ':';
    dirs += "/etc/terminfo:/lib/terminfo:/usr/share/terminfo";
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", static_cast<unsigned char>(term[0]));
    for (size_t at = 0; at <= dirs.size();) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos)
            end = dirs.size();
        std::string dir = dirs.substr(at, end - at);
        if (dir.empty())
            dir = "/usr/share/terminfo";
        if (exists(dir + '/' + term[0] + '/' + term) || exists(dir + '/' + hex + '/' + term))
            return true;
        at = end + 1;
    }
    return false;
}

} // namespace

bool Terminal::canMoveCursor()
{
    const char* term = std::getenv("TERM");
    return term && *term && std::strcmp(term, "dumb") != 0 && !std::strchr(term, '/') && hasDescription(term);
}

bool Terminal::enterRaw()
{
    if (wakeRead < 0) {
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0)
            return false;
        wakeRead = ends[0], wakeWrite = ends[1];
    }
    if (tcgetattr(m_in, &m_saved) != 0)
        return false;
    fatalSignal = 0;
    stopped = 0;
    resized = 0;
    continued = 0;
    catchSignals();
    setRaw();
    return true;
}

// Keys one by one as typed, without echo; the terminal still turns Ctrl+C and Ctrl+Z into
// signals, and still ends output lines with CR LF.
void Terminal::setRaw()
{
    termios raw = m_saved;
    raw.c_iflag &= ~tcflag_t(ICRNL | INLCR | IGNCR | ISTRIP);
    raw.c_lflag &= ~tcflag_t(ICANON | ECHO | ECHONL | IEXTEN);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    // Not TCSAFLUSH: keys typed ahead are the line's.
    m_raw = tcsetattr(m_in, TCSADRAIN, &raw) == 0;
}

void Terminal::leaveRaw()
{
    if (m_raw)
        tcsetattr(m_in, TCSADRAIN, &m_saved);
    m_raw = false;
    releaseSignals();
    if (fatalSignal)
        raise(fatalSignal);
    if (stopped)
        raise(SIGTSTP);
}

ScreenSize Terminal::size() const
{
    winsize size{};
    if (ioctl(m_out, TIOCGWINSZ, &size) != 0)
        size = {};
    return {size.ws_col > 0 ? size.ws_col : 80, size.ws_row > 0 ? size.ws_row : 24};
}

Terminal::Event Terminal::wait(std::string& input)
{
    pollfd ends[2] = {{m_in, POLLIN, 0}, {wakeRead, POLLIN, 0}};
    if (poll(ends, 2, -1) < 0)
        return errno == EINTR ? Event::Signal : Event::End;
    if (ends[1].revents & POLLIN) {
        char drain[64];
        while (::read(wakeRead, drain, sizeof drain) > 0) {
        }
        return Event::Signal;
    }
    char buffer[4096];
    const ssize_t n = ::read(m_in, buffer, sizeof buffer);
    if (n > 0) {
        input.append(buffer, size_t(n));
        return Event::Input;
    }
    return n < 0 && (errno == EINTR || errno == EAGAIN) ? Event::Signal : Event::End;
}

Signals Terminal::takeSignals()
{
    Signals signals;
    signals.fatal = fatalSignal;
    signals.stop = stopped, signals.resized = resized, signals.continued = continued;
    stopped = 0;
    resized = 0;
    continued = 0;
    return signals;
}

bool Terminal::write(std::string_view text)
{
    while (!text.empty()) {
        const ssize_t n = ::write(m_out, text.data(), text.size());
        if (n > 0) {
            text.remove_prefix(size_t(n));
        } else if (n < 0 && errno == EINTR) {
            // A fatal signal ends a write that waits, as for a terminal stopped with Ctrl+S.
            if (fatalSignal)
                die(fatalSignal);
        } else {
            return false;
        }
    }
    return true;
}

void Terminal::suspend()
{
    tcsetattr(m_in, TCSADRAIN, &m_saved);
    raiseAsDefault(SIGTSTP);
    // Continued: the shell may have set the terminal its own way meanwhile.
    struct sigaction action {};
    action.sa_handler = note;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTSTP, &action, nullptr);
    setRaw();
}

void Terminal::die(int signal)
{
    tcsetattr(m_in, TCSADRAIN, &m_saved);
    raiseAsDefault(signal);
    _exit(128 + signal);
}

} // namespace lineedit
