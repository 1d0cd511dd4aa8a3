#include "History.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lineedit {

namespace {

constexpr size_t HISTORY_LINES = 1000;

std::string stateHome()
{
    // A relative XDG_STATE_HOME is invalid and is ignored, as the XDG base directory rules say.
    const char* state = std::getenv("XDG_STATE_HOME");
    if (state && state[0] == '/')
        return state;
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        const passwd* user = getpwuid(getuid());
        home = user ? user->pw_dir : nullptr;
    }
    return home && *home ? std::string(home) + "/.local/state" : std::string();
}

// Makes every missing directory of path, private to the user.
bool makeDirectories(const std::string& path)
{
    size_t slash = 0;
    do {
        slash = path.find('/', slash + 1);
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) == 0)
            continue;
        struct stat info;
        if (errno != EEXIST || stat(dir.c_str(), &info) != 0)
            return false;
        if (!S_ISDIR(info.st_mode)) {
            errno = ENOTDIR;
            return false;
        }
    } while (slash != std::string::npos);
    return true;
}

} // namespace

History::History()
{
    const std::string home = stateHome();
    if (home.empty()) {
        turnOff("no home directory");
        return;
    }
    const std::string dir = home + "/vexmar";
    m_path = dir + "/vxc_history";
    if (!makeDirectories(dir)) {
        turnOff("could not make " + dir + ": " + std::strerror(errno));
        return;
    }
    // Opening for writing now tells an unwritable history at the start, not after the first input.
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        turnOff("could not write " + m_path + ": " + std::strerror(errno));
        return;
    }
    close(fd);
    m_on = true;
    if (!load())
        turnOff("could not read " + m_path + ": " + std::strerror(errno));
    m_session = m_lines;
}

// The file's last lines; only a regular file is read, so a FIFO or a device in its place
// cannot stop the console.
bool History::load()
{
    const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    const int readError = errno;
    close(fd);
    if (n < 0) {
        errno = readError;
        return false;
    }
    m_lines.clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        m_lines.emplace_back(text, at, end - at);
        if (m_lines.size() > HISTORY_LINES)
            m_lines.pop_front();
        at = end + 1;
    }
    return true;
}

// Written beside the file and renamed over it, so a failed write leaves the old history whole.
bool History::save() const
{
    std::string text;
    for (const std::string& line : m_lines)
        text += line + '\n';
    std::string temporary = m_path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = true;
    for (size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        written = n > 0;
        at += written ? size_t(n) : 0;
    }
    const int writeError = errno;
    if (close(fd) != 0 && written)
        written = false;
    else if (!written)
        errno = writeError;
    if (written && rename(temporary.c_str(), m_path.c_str()) == 0)
        return true;
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

void History::add(const std::string& line)
{
    m_session.push_back(line);
    if (m_session.size() > HISTORY_LINES)
        m_session.pop_front();
    if (!m_on)
        return;
    if (!load()) {
        turnOff("could not read " + m_path + ": " + std::strerror(errno));
        return;
    }
    m_lines.push_back(line);
    if (m_lines.size() > HISTORY_LINES)
        m_lines.pop_front();
    if (!save())
        turnOff("could not write " + m_path + ": " + std::strerror(errno));
}

void History::turnOff(const std::string& reason)
{
    m_on = false;
    std::fprintf(stderr, "input history off: %s\n", reason.c_str());
}

} // namespace lineedit
