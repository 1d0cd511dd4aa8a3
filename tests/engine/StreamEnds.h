#pragma once
// The other ends of pipes and terminals, for tests of what a reader makes of them: bytes
// that arrive and then an end, or a read error.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <termios.h>
#include <unistd.h>

namespace vxtest {

inline int waitingBytes(int fd)
{
    int n = 0;
    return ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

// Whether a thread of this process sleeps in read(2); unknown (no such file) counts as yes.
inline bool sleepsInRead(pid_t thread)
{
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/syscall");
    long number = -1;
    return !in || (in >> number && number == SYS_read);
}

// Hands bytes to the reader on the other side and, once the reader has taken them all and
// waits for more, closes its end: a FIFO then ends, a pseudo-terminal reports a read error
// (its other side hung up) to the waiting read.
class Feeder {
public:
    // writer: the end to write to, closed when done; queue: where the unread bytes wait.
    Feeder(int writer, int queue, const std::string& bytes) : queue(queue), reader(gettid())
    {
        EXPECT_EQ(write(writer, bytes.data(), bytes.size()), ssize_t(bytes.size()));
        while (waitingBytes(queue) >= 0 && waitingBytes(queue) < int(bytes.size()))
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        worker = std::thread([this, writer] {
            while (!stop && !(waitingBytes(this->queue) == 0 && sleepsInRead(reader)))
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            close(writer);
        });
    }
    ~Feeder()
    {
        stop = true;
        worker.join();
    }
    Feeder(const Feeder&) = delete;
    Feeder& operator=(const Feeder&) = delete;

private:
    const int queue;
    const pid_t reader;
    std::atomic<bool> stop{false};
    std::thread worker;
};

// A pseudo-terminal whose reader sees some bytes and then a read error, as from a
// terminal that went away.
class HangingUpTerminal {
public:
    explicit HangingUpTerminal(const std::string& bytes)
    {
        const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
            if (master >= 0)
                close(master);
            return;
        }
        path = ptsname(master);
        slave = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        termios raw;
        if (slave < 0 || tcgetattr(slave, &raw) != 0) {
            close(master);
            path.clear();
            return;
        }
        cfmakeraw(&raw);
        tcsetattr(slave, TCSANOW, &raw);
        feeder = std::make_unique<Feeder>(master, slave, bytes);
    }
    ~HangingUpTerminal()
    {
        feeder.reset();
        if (slave >= 0)
            close(slave);
    }

    std::string path; // empty when no pseudo-terminal could be made

private:
    int slave = -1;
    std::unique_ptr<Feeder> feeder;
};

// Ends the test process when a read that must not wait does.
struct Watchdog {
    Watchdog() { alarm(60); }
    ~Watchdog() { alarm(0); }
};

} // namespace vxtest
