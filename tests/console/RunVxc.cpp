/*
 * Runs vxc as a child process in a fresh temporary directory. runVxc lays out the case's files
 * under work, writes standard input to a file, and wires descriptors 0 to 3 through posix_spawn
 * file actions before the spawn. Resource limits or a shell line start the child as /bin/sh, which
 * then execs vxc with the same arguments. The parent polls for the child's end under a 60 s
 * deadline, drains the non-blocking output pipe when one is used, and reads the captured outputs
 * back from files; the temporary directory is removed when runVxc returns.
 */
#include "RunVxc.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace vxctest {

namespace fs = std::filesystem;
using namespace std::string_literals;

// Reads the whole file as bytes; a path that cannot be opened gives an empty string, since both
// stream iterators then stand at end of stream.
std::string readFile(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

namespace {

void writeFile(const fs::path& path, const std::string& contents)
{
    // Parent directories are made first, so a case may name a file in a subdirectory that no other
    // entry creates.
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << contents;
}

// Picks how to make one entry from its path and offset: a trailing slash gives a directory, a
// trailing '|' a FIFO, a zero offset a whole new file, and any other offset a pwrite into the file
// as it stands.
void setUp(const fs::path& work, const File& f)
{
    const fs::path path = work / f.path;
    if (!f.path.empty() && f.path.back() == '/') {
        fs::create_directories(path);
    } else if (!f.path.empty() && f.path.back() == '|') {
        // The '|' is cut from the string form, so the path "in|" makes the FIFO work/in.
        const std::string fifo = path.string().substr(0, path.string().size() - 1);
        if (mkfifo(fifo.c_str(), 0600) != 0)
            throw std::runtime_error("mkfifo failed");
    } else if (f.offset == 0) {
        writeFile(path, f.contents);
    } else {
        // No O_TRUNC: bytes already outside the written range stay, and a new file reads zeros up
        // to the offset.
        const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        // A short write counts as failure just as an error does; the descriptor is closed either
        // way before the throw.
        const bool written = fd >= 0 && pwrite(fd, f.contents.data(), f.contents.size(), off_t(f.offset)) ==
                                            ssize_t(f.contents.size());
        if (fd >= 0)
            close(fd);
        if (!written)
            throw std::runtime_error("cannot write " + path.string());
    }
}

// The child's environment: ours, less what would change how numbers print.
std::vector<char*> childEnvironment()
{
    std::vector<char*> env;
    // Compares 23 bytes, the length of "PRINTF_EXPONENT_DIGITS=" with its '=', so only that exact
    // name is dropped; the strings are the parent's own, not copies, and the null pushed last ends
    // the list as posix_spawn requires.
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "PRINTF_EXPONENT_DIGITS=", 23) != 0)
            env.push_back(*e);
    env.push_back(nullptr);
    return env;
}

} // namespace

// Throws when setup, a pipe or the spawn fails; a child still running after 60 s is killed and
// reported as a test failure.
Outcome runVxc(const Case& c)
{
    // dir lives until return, so its destructor removes work and the three stream files only after
    // they have been read.
    TempDir dir;
    const fs::path work = dir.root / "work";
    fs::create_directory(work);
    for (const File& f : c.files)
        setUp(work, f);
    // The stream files sit beside work, not in it, so no file a case lays out can clash with them.
    const fs::path in = dir.root / "stdin", out = dir.root / "stdout", err = dir.root / "stderr";
    // With a pipe feed this file is still written, empty, because PipeAsFd3 keeps it as descriptor
    // 0; only Feed::Pipe never opens it.
    writeFile(in, c.feed == Feed::StandardInput ? c.input : "");
    // resize_file pads with zero bytes: input "ab" with inputSize 10 gives "ab" and eight zeros,
    // and a size below the text's length truncates it.
    if (c.inputSize > 0)
        fs::resize_file(in, c.inputSize);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The input waits in the pipe; this end stays open until the child has started.
    int pipeEnds[2] = {-1, -1};
    // The whole input is written before the spawn, so it must fit the pipe without blocking; more
    // than 4096 bytes is refused. O_CLOEXEC keeps both ends out of the child except for the dup2
    // copy, which exec keeps.
    if (c.feed != Feed::StandardInput) {
        if (pipe2(pipeEnds, O_CLOEXEC) != 0 || c.input.size() > 4096 ||
            write(pipeEnds[1], c.input.data(), c.input.size()) != ssize_t(c.input.size()))
            throw std::runtime_error("cannot fill the pipe");
        // Feed::Pipe puts the read end on 0; PipeAsFd3 puts it on 3 and leaves standard input a
        // file.
        posix_spawn_file_actions_adddup2(&actions, pipeEnds[0], c.feed == Feed::Pipe ? 0 : 3);
    }
    if (c.feed != Feed::Pipe)
        posix_spawn_file_actions_addopen(&actions, 0, in.c_str(), O_RDONLY, 0);
    int outPipe[2] = {-1, -1};
    // O_NONBLOCK is set only on the child's write end, so the child gets EAGAIN once the pipe is
    // full while the parent's read end stays blocking.
    if (c.nonBlockingPipe) {
        if (pipe2(outPipe, O_CLOEXEC) != 0 || fcntl(outPipe[1], F_SETFL, O_NONBLOCK) != 0)
            throw std::runtime_error("cannot make the output pipe");
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    } else {
        // When stdoutTo is set the out file is never made, so result.out comes back empty.
        posix_spawn_file_actions_addopen(&actions, 1, c.stdoutTo ? c.stdoutTo : out.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    posix_spawn_file_actions_addopen(&actions, 2, c.stderrTo ? c.stderrTo : err.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    // A non-portable extension: the child starts in work, so relative paths in the case resolve
    // there.
    posix_spawn_file_actions_addchdir_np(&actions, work.c_str());

    std::vector<std::string> args{VXC_PATH};
    std::string limits;
    if (c.memoryLimitKb > 0)
        limits += "ulimit -v " + std::to_string(c.memoryLimitKb) + " && ";
    if (c.fileSizeLimitBlocks > 0)
        limits += "ulimit -f " + std::to_string(c.fileSizeLimitBlocks) + " && ";
    if (c.stackLimit)
        limits += "ulimit -s "s + c.stackLimit + " && ";
    // '$0' is VXC_PATH and the case's args follow as '$@'. For memoryLimitKb 4194304 and no shell
    // line the script reads: ulimit -v 4194304 && exec "$0" "$@".
    if (!limits.empty() || c.shellLine)
        args = {"/bin/sh", "-c", limits + (c.shellLine ? c.shellLine : "exec \"$0\" \"$@\""), VXC_PATH};
    args.insert(args.end(), c.args.begin(), c.args.end());
    // argv points into args, which must stay unchanged until posix_spawn has returned.
    std::vector<char*> argv;
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<char*> env = childEnvironment();

    // SIGXFSZ as a user's shell leaves it, whatever the test runner was given.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGXFSZ);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    // argv[0] is a full path, as posix_spawn does no PATH search.
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), env.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // Closing the parent's write ends lets the child see end of input after the queued text, and
    // lets drain see end of file once the child exits.
    for (int end : {pipeEnds[0], pipeEnds[1], outPipe[1]})
        if (end >= 0)
            close(end);
    if (spawned != 0)
        throw std::runtime_error("posix_spawn failed: "s + std::strerror(spawned));

    Outcome result;
    // Reads what waits in the output pipe once its reader has started; false when nothing came.
    const auto readerStarts = std::chrono::steady_clock::now() + std::chrono::milliseconds(200);
    const auto drain = [&](int wait) {
        pollfd ready{outPipe[0], POLLIN, 0};
        // Before readerStarts nothing is read, so the child meets a full pipe; wait 0 polls
        // without blocking, -1 waits for data or hang-up.
        if (std::chrono::steady_clock::now() < readerStarts || poll(&ready, 1, wait) <= 0)
            return false;
        char bytes[4096];
        // A read of 0 means every writer has closed, which ends the final draining loop.
        const ssize_t n = read(outPipe[0], bytes, sizeof bytes);
        if (n > 0)
            result.out.append(bytes, size_t(n));
        return n > 0;
    };
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // waitpid with WNOHANG returns 0 while the child runs; each pass reads one chunk or sleeps 2
    // ms, so a pipe with data is drained without sleeping.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            ADD_FAILURE() << "vxc did not end within 60 s";
            break;
        }
        if (outPipe[0] < 0 || !drain(0))
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // A death by signal maps as a shell's status does: SIGKILL gives 128 + 9 = 137.
    result.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (outPipe[0] >= 0) {
        // Waits out the reader's delay even when the child ended early, then reads until end of
        // file.
        std::this_thread::sleep_until(readerStarts);
        while (drain(-1)) {
        }
        close(outPipe[0]);
    } else {
        // With no output pipe, standard output went to a file and is read back whole.
        result.out = readFile(out);
    }
    result.err = readFile(err);
    return result;
}


} // namespace vxctest
