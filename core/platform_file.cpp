#include "platform.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

namespace Vexmar::platform {

namespace {

class Descriptor {
public:
    explicit Descriptor(int fd) : fd(fd) {}
    ~Descriptor()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

constexpr size_t CHUNK = 65536;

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

ReadStatus readFile(const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take)
{
    // Non-blocking, so that opening a FIFO nobody writes to cannot hang.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.fd < 0)
        return ReadStatus::CannotOpen;
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || S_ISDIR(info.st_mode))
        return ReadStatus::CannotOpen;
    // A FIFO of the file system is read once without waiting: empty and without a writer,
    // it would keep a blocking read waiting for nobody, so it counts as not openable. An
    // anonymous pipe without a writer has simply ended.
    bool probing = S_ISFIFO(info.st_mode) && !isAnonymousPipe(file.fd);
    if (!probing && !setBlocking(file.fd))
        return ReadStatus::Failed;
    if (from > 0 && ::lseek(file.fd, static_cast<off_t>(from), SEEK_SET) < 0)
        return ReadStatus::Done;
    char buffer[CHUNK];
    for (uint64_t left = to > from ? to - from : 0; left > 0;) {
        const ssize_t n = ::read(file.fd, buffer, std::min<uint64_t>(CHUNK, left));
        const int error = n < 0 ? errno : 0;
        if (error == EINTR)
            continue;
        if (probing) {
            if (n == 0)
                return ReadStatus::CannotOpen;
            probing = false;
            if (!setBlocking(file.fd))
                return ReadStatus::Failed;
            if (error == EAGAIN) // a writer is there: wait for it
                continue;
        }
        if (n < 0)
            return ReadStatus::Failed;
        if (n == 0)
            break;
        left -= static_cast<uint64_t>(n);
        if (!take(std::string_view(buffer, static_cast<size_t>(n))))
            break;
    }
    return ReadStatus::Done;
}

bool readWholeFile(const std::string& path, std::string& contents)
{
    contents.clear();
    return readFile(path, 0, UINT64_MAX, [&](std::string_view bytes) {
               contents.append(bytes);
               return true;
           }) == ReadStatus::Done;
}

} // namespace Vexmar::platform
