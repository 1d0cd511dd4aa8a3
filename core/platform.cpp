// Linux: time, sound and opening documents or programs.

#include "platform.h"

#include <algorithm>
#include <chrono>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <numbers>
#include <thread>
#include <vector>

#include <dirent.h>
#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace Vexmar::platform {

uint32_t tickCount()
{
    timespec ts{};
#ifdef CLOCK_BOOTTIME
    if (clock_gettime(CLOCK_BOOTTIME, &ts) != 0)
#endif
        clock_gettime(CLOCK_MONOTONIC, &ts);
    const uint64_t ms = uint64_t(ts.tv_sec) * 1000u + uint64_t(ts.tv_nsec) / 1000000u;
    return uint32_t(ms);
}

// ---- Sound ----------------------------------------------------------------------------

namespace {

// The few entry points of libasound, loaded at run time so that the build needs no ALSA
// and a system without it simply stays silent.
struct Alsa {
    using Pcm = void;
    int (*open)(Pcm**, const char*, int, int) = nullptr;
    int (*nonblock)(Pcm*, int) = nullptr;
    int (*setParams)(Pcm*, int, int, unsigned, unsigned, int, unsigned) = nullptr;
    long (*writei)(Pcm*, const void*, unsigned long) = nullptr;
    int (*recover)(Pcm*, int, int) = nullptr;
    int (*drain)(Pcm*) = nullptr;
    int (*drop)(Pcm*) = nullptr;
    int (*close)(Pcm*) = nullptr;
    bool ok = false;

    static constexpr int STREAM_PLAYBACK = 0;
    static constexpr int NONBLOCK = 1;
    static constexpr int FORMAT_S16 = 2; // SND_PCM_FORMAT_S16_LE; this code runs little-endian only
    static constexpr int ACCESS_RW_INTERLEAVED = 3;
};

using AlsaErrorHandler = void (*)(const char*, int, const char*, int, const char*, ...);

// libasound reports its failures on stderr by default; the engine never prints.
void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

template <typename F>
bool bind(void* lib, const char* name, F& f)
{
    f = reinterpret_cast<F>(dlsym(lib, name));
    return f != nullptr;
}

const Alsa& alsa()
{
    // Loaded once and kept for the life of the process: libasound loads plug-ins of its
    // own that must not outlive it.
    static const Alsa loaded = [] {
        Alsa a;
        void* lib = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
        if (!lib)
            return a;
        int (*setErrorHandler)(AlsaErrorHandler) = nullptr;
        if (bind(lib, "snd_lib_error_set_handler", setErrorHandler))
            setErrorHandler(quietAlsa);
        a.ok = bind(lib, "snd_pcm_open", a.open) && bind(lib, "snd_pcm_nonblock", a.nonblock)
            && bind(lib, "snd_pcm_set_params", a.setParams) && bind(lib, "snd_pcm_writei", a.writei)
            && bind(lib, "snd_pcm_recover", a.recover) && bind(lib, "snd_pcm_drain", a.drain)
            && bind(lib, "snd_pcm_drop", a.drop) && bind(lib, "snd_pcm_close", a.close);
        return a;
    }();
    return loaded;
}

constexpr unsigned SAMPLE_RATE = 48000;
constexpr uint32_t LOWEST_TONE = 37;    // as the Windows call accepts
constexpr uint32_t HIGHEST_TONE = 20000; // audible, and well below half the sample rate

// Plays a sine tone on the default device; returns quietly on any failure.
void playTone(uint32_t frequency, uint32_t duration)
{
    const Alsa& a = alsa();
    if (!a.ok)
        return;
    Alsa::Pcm* pcm = nullptr;
    // Opened without blocking so a busy device cannot hang us, then written with blocking.
    if (a.open(&pcm, "default", Alsa::STREAM_PLAYBACK, Alsa::NONBLOCK) < 0)
        return;
    if (a.nonblock(pcm, 0) < 0
        || a.setParams(pcm, Alsa::FORMAT_S16, Alsa::ACCESS_RW_INTERLEAVED, 1, SAMPLE_RATE, 1, 100000) < 0) {
        a.close(pcm);
        return;
    }
    const uint64_t frames = uint64_t(duration) * SAMPLE_RATE / 1000;
    const uint64_t fade = std::min<uint64_t>(SAMPLE_RATE / 200, frames / 2); // 5 ms against clicks
    std::vector<int16_t> chunk(4800); // not on the stack: Beep may run deep inside a recursion
    bool failed = false;
    for (uint64_t done = 0; done < frames && !failed;) {
        const auto n = static_cast<unsigned long>(std::min<uint64_t>(chunk.size(), frames - done));
        for (unsigned long i = 0; i < n; ++i) {
            const uint64_t k = done + i;
            const double gain = std::min({1.0, double(k) / double(fade + 1), double(frames - k) / double(fade + 1)});
            // Reduced by whole periods, the phase stays exact over very long tones.
            const double phase = 2.0 * std::numbers::pi * double((k * frequency) % SAMPLE_RATE) / SAMPLE_RATE;
            chunk[i] = int16_t(std::lround(0.3 * 32767.0 * gain * std::sin(phase)));
        }
        for (unsigned long off = 0; off < n;) {
            long w = a.writei(pcm, chunk.data() + off, n - off);
            if (w < 0)
                w = a.recover(pcm, int(w), 1);
            if (w < 0) {
                failed = true;
                break;
            }
            off += static_cast<unsigned long>(w);
        }
        done += n;
    }
    if (failed)
        a.drop(pcm);
    else
        a.drain(pcm);
    a.close(pcm);
}

} // namespace

void beep(uint32_t frequency, uint32_t duration)
{
    // The call always takes the duration, like the Windows call, whether or not a tone sounds.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(duration);
    if (frequency >= LOWEST_TONE && frequency <= HIGHEST_TONE && duration > 0)
        playTone(frequency, duration);
    std::this_thread::sleep_until(end);
}

// ---- Opening documents and starting programs ------------------------------------------

namespace {

// Children started here, reaped without blocking at the next call. Only our own pids are
// waited for, so children of the front ends stay theirs, and no SIGCHLD handler is needed.
std::vector<pid_t>& startedChildren()
{
    static std::vector<pid_t> pids;
    return pids;
}

void reapFinished()
{
    auto& pids = startedChildren();
    pids.erase(std::remove_if(pids.begin(), pids.end(),
                              [](pid_t pid) {
                                  int status;
                                  // Gone (0 means still running); -1: reaped elsewhere or ignored.
                                  return waitpid(pid, &status, WNOHANG) != 0;
                              }),
               pids.end());
}

bool isExecutableFile(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

bool exists(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

// scheme ":" ..., the scheme a letter and at least one more of letters, digits, "+-.".
bool isUrl(const std::string& s)
{
    const size_t colon = s.find(':');
    if (colon == std::string::npos || colon < 2 || !std::isalpha(static_cast<unsigned char>(s[0])))
        return false;
    return std::all_of(s.begin() + 1, s.begin() + long(colon), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
    });
}

// A program named without "/" that is not in the current directory is searched on PATH,
// as the Windows shell finds programs by name.
std::string findOnPath(const std::string& name)
{
    const char* env = std::getenv("PATH");
    const std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
    size_t begin = 0;
    while (begin <= path.size()) {
        size_t end = path.find(':', begin);
        if (end == std::string::npos)
            end = path.size();
        const std::string dir = end > begin ? path.substr(begin, end - begin) : ".";
        const std::string candidate = dir + '/' + name;
        if (isExecutableFile(candidate))
            return candidate;
        begin = end + 1;
    }
    return std::string();
}

// Parameters as an argument vector: blanks separate, double quotes group (and are
// dropped); nothing else is special, so no shell ever sees the text.
std::vector<std::string> splitParameters(const std::string& text)
{
    std::vector<std::string> args;
    std::string arg;
    bool inArg = false;
    bool quoted = false;
    for (char c : text) {
        if (c == '"') {
            quoted = !quoted;
            inArg = true;
        } else if (!quoted && (c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
            if (inArg)
                args.push_back(std::move(arg));
            arg.clear();
            inArg = false;
        } else {
            arg += c;
            inArg = true;
        }
    }
    if (inArg)
        args.push_back(std::move(arg));
    return args;
}

// Starts program (a path, or with search a name looked up on PATH) without waiting. The
// child gets stdin, stdout and stderr only, no blocked signals, and SIGPIPE and SIGCHLD at
// their defaults even if the host ignores them.
bool spawn(const std::string& program, const std::vector<std::string>& args, bool search)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attr;
    if (posix_spawn_file_actions_init(&actions) != 0)
        return false;
    if (posix_spawnattr_init(&attr) != 0) {
        posix_spawn_file_actions_destroy(&actions);
        return false;
    }
    bool ready = true;
#if defined(__GLIBC__) && (__GLIBC__ > 2 || (__GLIBC__ == 2 && __GLIBC_MINOR__ >= 34))
    ready = posix_spawn_file_actions_addclosefrom_np(&actions, 3) == 0;
#else
    if (DIR* d = opendir("/proc/self/fd")) {
        const int own = dirfd(d);
        while (dirent* e = readdir(d)) {
            const int fd = std::atoi(e->d_name);
            if (fd > 2 && fd != own)
                ready = ready && posix_spawn_file_actions_addclose(&actions, fd) == 0;
        }
        closedir(d);
    }
#endif
    sigset_t none, reset;
    sigemptyset(&none);
    sigemptyset(&reset);
    sigaddset(&reset, SIGPIPE);
    sigaddset(&reset, SIGCHLD);
    ready = ready && posix_spawnattr_setsigmask(&attr, &none) == 0 && posix_spawnattr_setsigdefault(&attr, &reset) == 0
        && posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) == 0;
    // The host's printed text goes first, as a shell's does before the program it starts.
    flushStandardOutput();
    pid_t pid = 0;
    const int rc = !ready ? -1
        : search          ? posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ)
                          : posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    startedChildren().push_back(pid);
    return true;
}

} // namespace

bool shellOpen(const std::string& file, const std::string& parameters)
{
    reapFinished();
    if (file.empty() || file.find('\0') != std::string::npos || parameters.find('\0') != std::string::npos)
        return false;

    std::string program = file;
    if (file.find('/') == std::string::npos && !exists(file))
        program = findOnPath(file);
    if (!program.empty() && isExecutableFile(program)) {
        std::vector<std::string> args = splitParameters(parameters);
        args.insert(args.begin(), file);
        return spawn(program, args, false);
    }

    // Documents, folders and URLs go to the desktop's opener as one argument; a leading
    // "./" keeps a name that starts with "-" from being read as an option.
    if (exists(file))
        return spawn("xdg-open", {"xdg-open", file[0] == '-' ? "./" + file : file}, true);
    if (isUrl(file))
        return spawn("xdg-open", {"xdg-open", file}, true);
    return false;
}

} // namespace Vexmar::platform
