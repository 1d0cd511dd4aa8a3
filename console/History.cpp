#include "History.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lineedit {

namespace {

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

// Run as root with someone else's HOME (sudo -E), what the history makes in that user's folders
// belongs to the user, or the user's own sessions could not keep a history afterwards.
void giveToFolderOwner(int fd, const std::string& path)
{
    if (geteuid() != 0)
        return;
    const std::string folder = path.substr(0, path.find_last_of('/'));
    struct stat owner;
    if (stat(folder.empty() ? "/" : folder.c_str(), &owner) == 0 && owner.st_uid != 0)
        [[maybe_unused]] const int ignored = fchown(fd, owner.st_uid, owner.st_gid);
}

// Makes every missing directory of path, private to the user.
bool makeDirectories(const std::string& path)
{
    size_t slash = 0;
    do {
        slash = path.find('/', slash + 1);
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) == 0) {
            const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (fd >= 0) {
                giveToFolderOwner(fd, dir);
                close(fd);
            }
            continue;
        }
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

// The history file, made if missing; through a symbolic link, as a user who put one there
// wants. Only a regular file will do, so a FIFO or a device in its place cannot stop the console.
int openFile(const std::string& path, bool& notRegular)
{
    constexpr int FLAGS = O_RDWR | O_APPEND | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    int fd;
    while ((fd = open(path.c_str(), FLAGS)) < 0 && errno == ENOENT) {
        fd = open(path.c_str(), FLAGS | O_CREAT | O_EXCL | O_NOFOLLOW, 0600);
        if (fd >= 0) {
            giveToFolderOwner(fd, path);
            break;
        }
        if (errno != EEXIST)
            return -1;
    }
    struct stat info;
    notRegular = fd >= 0 && (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode));
    if (notRegular) {
        close(fd);
        errno = EINVAL;
        return -1;
    }
    return fd;
}

// Another session holds the lock only while it writes; where the file system has no locks,
// the history goes on without them.
void lock(int fd, int how)
{
    while (flock(fd, how) != 0 && errno == EINTR) {
    }
}

// Ctrl+C, Ctrl+Z and their kin wait while the file is written, so that an input is written whole.
class HeldSignals {
public:
    HeldSignals()
    {
        sigset_t held;
        sigemptyset(&held);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGTSTP})
            sigaddset(&held, signal);
        sigprocmask(SIG_BLOCK, &held, &m_before);
    }
    ~HeldSignals() { sigprocmask(SIG_SETMASK, &m_before, nullptr); }
    HeldSignals(const HeldSignals&) = delete;
    HeldSignals& operator=(const HeldSignals&) = delete;

private:
    sigset_t m_before;
};

// Drops the oldest lines until the bound holds.
void keepNewest(std::deque<std::string>& lines, size_t& bytes)
{
    while (lines.size() > HISTORY_LINES || bytes > HISTORY_BYTES) {
        bytes -= lines.front().size() + 1;
        lines.pop_front();
    }
}

bool writeAll(int fd, std::string_view text, off_t at, bool append)
{
    while (!text.empty()) {
        const ssize_t n = append ? write(fd, text.data(), text.size()) : pwrite(fd, text.data(), text.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(size_t(n));
        at += n;
    }
    return true;
}

// The file's newest lines within the bound. Only the last HISTORY_BYTES are read, so a file
// grown large by other means costs no more than one within the bound; any bytes at all are a
// line, in whatever encoding they were typed.
bool readNewest(int fd, std::deque<std::string>& lines, size_t& bytes)
{
    struct stat info;
    if (fstat(fd, &info) != 0)
        return false;
    const off_t size = info.st_size;
    // One byte more than the bound, to see whether the first line read starts there.
    const off_t from = size > off_t(HISTORY_BYTES) ? size - off_t(HISTORY_BYTES) - 1 : 0;
    std::string text(size_t(size - from), '\0');
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = pread(fd, text.data() + done, text.size() - done, from + off_t(done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return false;
        if (n == 0) {
            text.resize(done);
            break;
        }
        done += size_t(n);
    }
    size_t at = 0;
    if (from > 0) {
        at = text.find('\n');
        at = at == std::string::npos ? text.size() : at + 1;
    }
    lines.clear();
    bytes = 0;
    while (at < text.size()) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        lines.emplace_back(text, at, end - at);
        bytes += end - at + 1;
        at = end + 1;
    }
    keepNewest(lines, bytes);
    return true;
}

// Cuts the locked file back to its newest lines within the bound, written over its start.
bool cutBack(int fd)
{
    std::deque<std::string> lines;
    size_t bytes = 0;
    struct stat info;
    if (!readNewest(fd, lines, bytes) || fstat(fd, &info) != 0)
        return false;
    if (off_t(bytes) == info.st_size)
        return true;
    std::string text;
    text.reserve(bytes);
    for (const std::string& line : lines)
        text.append(line) += '\n';
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_APPEND) == 0 && writeAll(fd, text, 0, false) &&
           ftruncate(fd, off_t(text.size())) == 0;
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
    bool notRegular = false;
    const int fd = openFile(m_path, notRegular);
    if (fd < 0) {
        turnOff(std::string(notRegular ? "could not read " : "could not write ") + m_path + ": " +
                std::strerror(errno));
        return;
    }
    lock(fd, LOCK_SH);
    const bool read = readNewest(fd, m_lines, m_bytes);
    const int readError = errno;
    close(fd);
    if (!read) {
        turnOff("could not read " + m_path + ": " + std::strerror(readError));
        return;
    }
    m_on = true;
}

// A session that wrote leaves the file within the bound.
History::~History()
{
    if (!m_on || !m_wrote)
        return;
    bool notRegular = false;
    const int fd = openFile(m_path, notRegular);
    if (fd < 0)
        return;
    lock(fd, LOCK_EX);
    HeldSignals held;
    cutBack(fd);
    close(fd);
}

void History::add(const std::string& line)
{
    if (line.size() + 1 > HISTORY_BYTES)
        return;
    m_lines.push_back(line);
    m_bytes += line.size() + 1;
    keepNewest(m_lines, m_bytes);
    if (m_on && !append(line))
        turnOff("could not write " + m_path + ": " + std::strerror(errno));
}

// Appends the line to the file as it is now: one that was deleted is made anew, without the
// lines it held.
bool History::append(const std::string& line)
{
    bool notRegular = false;
    const int fd = openFile(m_path, notRegular);
    if (fd < 0)
        return false;
    lock(fd, LOCK_EX);
    HeldSignals held;
    struct stat info;
    char last = '\n';
    bool written = fstat(fd, &info) == 0 && (info.st_size == 0 || pread(fd, &last, 1, info.st_size - 1) == 1);
    // A line that another program left without its end gets one, so this one stays whole.
    const std::string text = (last == '\n' ? "" : "\n") + line + '\n';
    if (written && !writeAll(fd, text, 0, true)) {
        // Nothing of a line that did not fit stays behind (a full disk, the file size limit).
        const int error = errno;
        [[maybe_unused]] const int ignored = ftruncate(fd, info.st_size);
        errno = error;
        written = false;
    }
    if (written) {
        m_wrote = true;
        // The file grows by appends; now and then it is cut back, so it stays near the bound.
        if (++m_sinceCut >= HISTORY_LINES || size_t(info.st_size) + text.size() > 2 * HISTORY_BYTES) {
            written = cutBack(fd);
            m_sinceCut = 0;
        }
    }
    const int error = errno;
    close(fd);
    errno = error;
    return written;
}

void History::turnOff(const std::string& reason)
{
    m_on = false;
    std::fprintf(stderr, "input history off: %s\n", reason.c_str());
}

} // namespace lineedit
