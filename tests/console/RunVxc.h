#pragma once
// Runs the real vxc binary with argv, standard input, files in a fresh working directory and
// resource limits, and collects its standard output, standard error and exit code.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define CAN_LIMIT_MEMORY false
#elif defined(__has_feature)
#define CAN_LIMIT_MEMORY !__has_feature(address_sanitizer)
#else
#define CAN_LIMIT_MEMORY true
#endif

namespace vxctest {

struct File {
    std::string path; // relative to the working directory; a trailing "/" makes a directory
    std::string contents;
    // Nonzero: contents written at this offset of the file as it is, the gap reading as zeros.
    uint64_t offset = 0;
};

// Where the child finds the input text.
enum class Feed {
    StandardInput,
    Pipe,         // standard input is a pipe
    PipeAsFd3,    // a pipe on descriptor 3, as a shell's <(...) hands it over
};

struct Case {
    const char* name;
    std::vector<std::string> args = {};
    std::string input = {};
    std::vector<File> files = {};
    std::string out = {};
    std::string err = {};
    int code = 0;
    Feed feed = Feed::StandardInput;
    const char* stdoutTo = nullptr; // a device in place of the captured standard output
    long memoryLimitKb = 0;         // run under "ulimit -v"
    uint64_t inputSize = 0;         // standard input made this long by a hole of zero bytes
    long fileSizeLimitBlocks = 0;   // run under "ulimit -f"
    const char* stackLimit = nullptr; // run under "ulimit -s", in KB or "unlimited"
    // Run as this /bin/sh command line ("$0" is vxc, "$@" its arguments), for redirections and
    // pipes as a user's shell sets them up; in place of "exec \"$0\" \"$@\"".
    const char* shellLine = nullptr;
    const char* stderrTo = nullptr; // a device in place of the captured standard error
    // Standard output a pipe set to O_NONBLOCK, as an event loop hands it over, whose reader
    // starts only once the pipe has long been full.
    bool nonBlockingPipe = false;
};

inline void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

struct Outcome {
    std::string out;
    std::string err;
    int code = -1;
};

std::string readFile(const std::filesystem::path& path);

// A fresh directory under the system's temporary directory, removed with all it holds.
class TempDir {
public:
    std::filesystem::path root;

    TempDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "vxc-test-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            throw std::runtime_error("mkdtemp failed");
        root = pattern;
    }
    ~TempDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
};

// Standard input and the two outputs are files beside the working directory, so no pipe
// can fill up and block either side.
Outcome runVxc(const Case& c);

} // namespace vxctest
