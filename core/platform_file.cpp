// Linux: reading files, devices and pipes, and replacing files as a whole.

#include "platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <fcntl.h>
#include <linux/magic.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <time.h>
#include <unistd.h>

namespace Vexmar::platform {

namespace {

// Closed when it goes out of scope.
struct Descriptor {
    int fd;
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

bool setBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    return flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
}

// A pipe reached through /dev/fd or /proc (a shell's <(...), a piped standard input), not a
// FIFO of the file system.
bool isAnonymousPipe(int fd)
{
    struct statfs info;
    return ::fstatfs(fd, &info) == 0 && info.f_type == PIPEFS_MAGIC;
}

} // namespace

FileReader::FileReader(const std::string& path)
{
    // Non-blocking, so that opening a FIFO nobody writes to cannot hang.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    struct stat info;
    bool ready = fd >= 0 && ::fstat(fd, &info) == 0 && !S_ISDIR(info.st_mode);
    // A FIFO of the file system is read once without waiting: empty and without a writer,
    // nobody is going to write to it. An anonymous pipe without a writer has simply ended.
    if (ready && S_ISFIFO(info.st_mode) && !isAnonymousPipe(fd)) {
        early.reset(new char[FILE_CHUNK]);
        ssize_t n;
        do
            n = ::read(fd, early.get(), FILE_CHUNK);
        while (n < 0 && errno == EINTR);
        if (n > 0)
            earlyEnd = static_cast<size_t>(n);
        ready = n > 0 || (n < 0 && errno == EAGAIN);
    }
    if (ready && setBlocking(fd))
        return;
    if (fd >= 0)
        ::close(fd);
    fd = -1;
}

FileReader::~FileReader()
{
    if (fd >= 0)
        ::close(fd);
}

bool FileReader::seek(uint64_t offset)
{
    return offset == 0 || ::lseek(fd, static_cast<off_t>(offset), SEEK_SET) >= 0;
}

size_t FileReader::read(char* into, size_t size)
{
    if (earlyAt < earlyEnd) {
        const size_t n = std::min(size, earlyEnd - earlyAt);
        std::copy_n(early.get() + earlyAt, n, into);
        earlyAt += n;
        return n;
    }
    if (fd < 0 || readFailed)
        return 0;
    for (;;) {
        const ssize_t n = ::read(fd, into, size);
        if (n >= 0)
            return static_cast<size_t>(n);
        if (errno != EINTR) {
            readFailed = true;
            return 0;
        }
    }
}

ReadStatus readFile(const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take)
{
    FileReader file(path);
    if (!file.isOpen())
        return ReadStatus::CannotOpen;
    if (!file.seek(from))
        return ReadStatus::Done;
    // On the heap: readers run deep inside recursions, where the native stack is short.
    const auto chunk = std::make_unique_for_overwrite<char[]>(FILE_CHUNK);
    for (uint64_t left = to > from ? to - from : 0; left > 0;) {
        const size_t n = file.read(chunk.get(), std::min<uint64_t>(FILE_CHUNK, left));
        if (n == 0)
            break;
        left -= n;
        if (!take(std::string_view(chunk.get(), n)))
            break;
    }
    return file.failed() ? ReadStatus::Failed : ReadStatus::Done;
}

bool readWholeFile(const std::string& path, std::string& contents)
{
    contents.clear();
    return readFile(path, 0, UINT64_MAX, [&](std::string_view bytes) {
               contents.append(bytes);
               return true;
           }) == ReadStatus::Done;
}

// ---- Replacing files ---------------------------------------------------------------------

namespace {

namespace fs = std::filesystem;

// N when path is the entry of one of this process's own descriptors in /proc (as
// /proc/self/fd/N, /dev/fd/N, /proc/thread-self/fd/N), else -1.
int ownDescriptor(const std::string& path)
{
    const fs::path name(path);
    const std::string number = name.filename().string();
    // The kernel knows no entry with a leading zero.
    if (number.empty() || number.size() > 9 || number.find_first_not_of("0123456789") != std::string::npos ||
        (number.size() > 1 && number[0] == '0'))
        return -1;
    std::error_code ec;
    const fs::path folder = fs::canonical(name.has_parent_path() ? name.parent_path() : fs::path("."), ec);
    if (ec)
        return -1;
    for (const char* own : {"/proc/self/fd", "/proc/thread-self/fd"})
        if (fs::canonical(own, ec) == folder && !ec)
            return std::stoi(number);
    return -1;
}

// Where a chain of symbolic links ends, whether a file is there or not; empty for a loop. A
// chain through one of this process's own descriptors ends at its entry.
std::string linkTarget(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        if (ownDescriptor(path) >= 0)
            return path;
        struct stat info;
        if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
            return path;
        std::error_code ec;
        const fs::path next = fs::read_symlink(path, ec);
        if (ec)
            return std::string();
        path = next.is_absolute() ? next.string() : (fs::path(path).parent_path() / next).string();
    }
    return std::string();
}

std::string folderOf(const std::string& path)
{
    const fs::path folder = fs::path(path).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

// A bind-mounted file: no rename can replace it.
bool isMountedOnItsOwn([[maybe_unused]] const std::string& path, [[maybe_unused]] const std::string& folder)
{
#ifdef STATX_MNT_ID
    struct statx file, parent;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_MNT_ID, &file) == 0 &&
        ::statx(AT_FDCWD, folder.c_str(), 0, STATX_MNT_ID, &parent) == 0 && (file.stx_mask & STATX_MNT_ID) &&
        (parent.stx_mask & STATX_MNT_ID))
        return file.stx_mnt_id != parent.stx_mnt_id;
#endif
    return false;
}

// Whether a new file at target can stand in for old unnoticed: old has no other name, no
// mount holds it in place, and path reaches it. No name left means another writer has just
// renamed its new file over old, which this write replaces in turn. A chain of ordinary links
// ends where its text says; through a /proc link (a descriptor's file) the kernel may reach
// another file.
bool replaceable(const std::string& path, const std::string& target, const std::string& folder, int held,
                 const struct stat& old)
{
    if (old.st_nlink > 1 || isMountedOnItsOwn(target, folder))
        return false;
    if (target == path)
        return true;
    struct stat now;
    return (::stat(path.c_str(), &now) == 0 && now.st_dev == old.st_dev && now.st_ino == old.st_ino) ||
           (::fstat(held, &now) == 0 && now.st_nlink == 0);
}

// The mode a newly created file gets: 0666 less the umask, read without changing it.
mode_t newFileMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Until the descriptor takes more; false when it cannot be waited for.
bool waitWritable(int fd)
{
    pollfd ready{fd, POLLOUT, 0};
    int n;
    do
        n = ::poll(&ready, 1, -1);
    while (n < 0 && errno == EINTR);
    return n > 0;
}

bool writeAll(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR)
            continue;
        // O_NONBLOCK belongs to the open file, which a copy of one of the program's own
        // descriptors shares with whoever handed it over: wait, as a blocking write would.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd))
            continue;
        if (n <= 0)
            return false;
        bytes += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// A write past the file size limit fails with EFBIG and raises SIGXFSZ; one into a pipe whose
// reader has gone fails with EPIPE and raises SIGPIPE. Either signal's default action ends
// the process (and leaves the temporary file behind). Both are blocked in this thread while
// write runs rather than ignored: the host's dispositions stay as it set them, for every
// thread, and the signal a failed write raised is taken back before the mask is restored.
template <class Write> bool withoutEnding(Write write)
{
    sigset_t raised, before;
    ::sigemptyset(&raised);
    ::sigaddset(&raised, SIGXFSZ);
    ::sigaddset(&raised, SIGPIPE);
    ::pthread_sigmask(SIG_BLOCK, &raised, &before);
    const bool written = write();
    const int error = errno;
    if (!written && (error == EFBIG || error == EPIPE)) {
        sigset_t taken;
        ::sigemptyset(&taken);
        ::sigaddset(&taken, error == EFBIG ? SIGXFSZ : SIGPIPE);
        const struct timespec now {};
        ::sigtimedwait(&taken, nullptr, &now);
    }
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
}

bool writeWithoutEnding(int fd, const char* bytes, size_t size)
{
    return withoutEnding([&] { return writeAll(fd, bytes, size); });
}

} // namespace

void flushStandardOutput()
{
    withoutEnding([] { return std::fflush(stdout) == 0; });
}

FileReplacement::FileReplacement(const std::string& path) : buffer(new char[FILE_CHUNK])
{
    setp(buffer.get(), buffer.get() + FILE_CHUNK);
    open(path);
}

void FileReplacement::open(const std::string& path)
{
    target = linkTarget(path);
    if (target.empty())
        return;
    if (const int own = ownDescriptor(target); own >= 0)
        return openThrough(own);
    // Through a /proc link the kernel may reach what no name in the link's text gives (a pipe,
    // a deleted file). Looked at first, so that a file another writer creates meanwhile is
    // found at the end of the chain below and not taken for one of those.
    struct stat reached;
    const bool reachable = target != path && ::stat(path.c_str(), &reached) == 0;
    // Every other decision is taken from this one look at the file the chain ends at, held
    // open. A second look at its name could find the file another writer has just renamed
    // into place and send this write in place, where a reader sees the file empty or cut short.
    const Descriptor held{::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)};
    struct stat old;
    const bool exists = held.fd >= 0 && ::fstat(held.fd, &old) == 0;
    if (!exists && (held.fd >= 0 || errno != ENOENT))
        return;
    if (!exists && reachable) {
        if (!S_ISDIR(reached.st_mode) && !S_ISREG(reached.st_mode))
            openInPlace(path);
        return;
    }
    if (exists && S_ISDIR(old.st_mode))
        return;
    if (exists && !S_ISREG(old.st_mode))
        return openInPlace(path);
    const std::string folder = folderOf(target);
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
        return; // a file we may not write stays as it is, though its folder would let us replace it
    if (exists && !replaceable(path, target, folder, held.fd, old))
        return openInPlace(path);

    std::string name = folder + "/.vexmar-XXXXXX";
    const int created = ::mkostemp(name.data(), O_CLOEXEC);
    if (created < 0) {
        // A folder that takes no new files (no write permission, /proc, /sys) still lets
        // its files be written in place; a full disk gets no chance to lose the old contents.
        if (exists && errno != ENOSPC && errno != EDQUOT)
            openInPlace(path);
        return;
    }
    // The owner first: a change of owner clears set-user-ID bits that the mode then restores.
    const bool sameOwner = !exists || ::fchown(created, old.st_uid, old.st_gid) == 0;
    if (sameOwner && ::fchmod(created, exists ? old.st_mode & 07777 : newFileMode()) == 0) {
        fd = created;
        temporary = name;
        return;
    }
    ::close(created);
    ::unlink(name.c_str());
    if (exists) // another user's file keeps its owner
        openInPlace(path);
}

FileReplacement::~FileReplacement()
{
    if (fd >= 0)
        ::close(fd);
    if (!temporary.empty())
        ::unlink(temporary.c_str());
}

void FileReplacement::openInPlace(const std::string& path)
{
    // Non-blocking, so that a FIFO nobody reads from fails to open instead of hanging.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
    if (fd >= 0 && !setBlocking(fd)) {
        ::close(fd);
        fd = -1;
    }
}

// As a shell's >&N: a copy of the descriptor shares its offset and O_APPEND, and the file
// behind it stays the file it is. The program's own output through C's standard output that
// still waits in its buffer was written before, so it goes first.
void FileReplacement::openThrough(int own)
{
    const int flags = ::fcntl(own, F_GETFL);
    if (flags < 0 || (flags & O_ACCMODE) == O_RDONLY)
        return;
    flushStandardOutput();
    fd = ::fcntl(own, F_DUPFD_CLOEXEC, 0);
}

bool FileReplacement::flush()
{
    if (fd < 0 || !writeWithoutEnding(fd, pbase(), static_cast<size_t>(pptr() - pbase())))
        failed = true;
    setp(buffer.get(), buffer.get() + FILE_CHUNK);
    return !failed;
}

FileReplacement::int_type FileReplacement::overflow(int_type c)
{
    if (!flush())
        return traits_type::eof();
    if (!traits_type::eq_int_type(c, traits_type::eof()))
        sputc(traits_type::to_char_type(c));
    return traits_type::not_eof(c);
}

int FileReplacement::sync()
{
    return flush() ? 0 : -1;
}

bool FileReplacement::commit()
{
    if (fd < 0)
        return false;
    const bool written = flush();
    const bool closed = ::close(fd) == 0;
    fd = -1;
    if (temporary.empty())
        return written && closed;
    if (written && closed && ::rename(temporary.c_str(), target.c_str()) == 0)
        temporary.clear();
    return temporary.empty();
}

bool replaceFile(const std::string& path, std::string_view bytes)
{
    FileReplacement file(path);
    return file.isOpen() && file.sputn(bytes.data(), static_cast<std::streamsize>(bytes.size())) ==
                                static_cast<std::streamsize>(bytes.size()) &&
           file.commit();
}

} // namespace Vexmar::platform
