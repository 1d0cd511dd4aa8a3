#include "platform.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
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

} // namespace

ReadStatus readFile(const std::string& path, uint64_t from, uint64_t to,
                    const std::function<bool(std::string_view)>& take)
{
    // Non-blocking, so that naming a FIFO cannot hang the open; the fstat below rejects it.
    const Descriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (file.fd < 0)
        return ReadStatus::CannotOpen;
    struct stat info;
    if (::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode))
        return ReadStatus::CannotOpen;
    if (from > 0 && ::lseek(file.fd, static_cast<off_t>(from), SEEK_SET) < 0)
        return ReadStatus::Done;
    char buffer[CHUNK];
    for (uint64_t left = to > from ? to - from : 0; left > 0;) {
        const ssize_t n = ::read(file.fd, buffer, std::min<uint64_t>(CHUNK, left));
        if (n < 0 && errno == EINTR)
            continue;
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
