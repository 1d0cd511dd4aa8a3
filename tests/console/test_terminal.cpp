// The console's prompt at a terminal: the real vxc runs on a pseudo-terminal, the test types
// keys into it as a person would and reads what the terminal shows. Standard error goes to a
// file, so its messages can be counted apart from the terminal's echo.

#include "RunVxc.h"
#include "version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using vxctest::readFile;
using vxctest::TempDir;

const std::string BANNER = "\n"s + Vexmar::version::title_str + " console " + Vexmar::version::version_str + " - " +
                           Vexmar::version::copyright_str + " \nCR to quit!\n\n";

// Keys as a terminal sends them.
const std::string UP = "\x1b[A", LEFT = "\x1b[D", RIGHT = "\x1b[C", CTRL_A = "\x01", CTRL_E = "\x05",
                  BACKSPACE = "\x7f", ENTER = "\r";

constexpr auto PATIENCE = std::chrono::seconds(30); // only a hung console waits this long

struct Streams {
    bool stdinFromFile = false; // the typed lines, from a file in place of the terminal
    bool stdoutToFile = false;
};

class TerminalSession {
public:
    // Runs vxc in `dir`/work with HOME at `dir`/home and the given XDG_STATE_HOME (none when empty).
    TerminalSession(const fs::path& dir, const std::string& stateHome, Streams streams = {},
                    const std::string& typedInFile = "")
        : m_errPath(dir / "stderr"), m_outPath(dir / "stdout")
    {
        fs::create_directories(dir / "work");
        const fs::path inPath = dir / "stdin";
        std::ofstream(inPath, std::ios::binary) << typedInFile;
        std::vector<std::string> env{"HOME=" + (dir / "home").string(), "TERM=xterm"};
        if (!stateHome.empty())
            env.push_back("XDG_STATE_HOME=" + stateHome);
        for (char** e = environ; *e; ++e)
            if (!startsWithAny(*e, {"HOME=", "TERM=", "XDG_STATE_HOME=", "EDITRC=", "PRINTF_EXPONENT_DIGITS="}))
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = VXC_PATH;
        char* argv[] = {program.data(), nullptr};
        const std::string work = (dir / "work").string();

        winsize size{};
        size.ws_row = 24;
        size.ws_col = 200;
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid < 0)
            throw std::runtime_error("forkpty failed");
        if (m_pid == 0) {
            const int err = open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            const int out = streams.stdoutToFile ? open(m_outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644) : 1;
            const int in = streams.stdinFromFile ? open(inPath.c_str(), O_RDONLY) : 0;
            if (err < 0 || out < 0 || in < 0 || dup2(err, 2) < 0 || dup2(out, 1) < 0 || dup2(in, 0) < 0 ||
                chdir(work.c_str()) != 0)
                _exit(126);
            execve(argv[0], argv, envp.data());
            _exit(127);
        }
    }

    ~TerminalSession()
    {
        if (m_pid > 0 && waitpid(m_pid, nullptr, WNOHANG) == 0) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        close(m_master);
    }

    void type(const std::string& keys) { ASSERT_EQ(write(m_master, keys.data(), keys.size()), ssize_t(keys.size())); }

    // Reads what the terminal shows until `text` appears after what was waited for before.
    void waitFor(const std::string& text)
    {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        size_t at;
        while ((at = m_shown.find(text, m_seen)) == std::string::npos) {
            if (std::chrono::steady_clock::now() > deadline || !readSome()) {
                ADD_FAILURE() << "the terminal never showed \"" << text << "\"; it shows:\n" << m_shown;
                return;
            }
        }
        m_seen = at + text.size();
    }

    // The prompt, once the line editor has taken the terminal: before that, the terminal
    // itself would read the keys as a line.
    void waitForPrompt()
    {
        waitFor("> ");
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (lineMode() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    // The terminal reads whole lines and echoes them, as it does for every other program.
    bool lineMode() const
    {
        termios mode{};
        return tcgetattr(m_master, &mode) == 0 && (mode.c_lflag & ICANON) && (mode.c_lflag & ECHO);
    }

    // Waits for the end and returns the exit code, or 128 plus the signal that ended it.
    int exitCode()
    {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        int status = 0;
        while (waitpid(m_pid, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                ADD_FAILURE() << "vxc did not end; the terminal shows:\n" << m_shown;
                kill(m_pid, SIGKILL);
                waitpid(m_pid, &status, 0);
                break;
            }
            readSome(std::chrono::milliseconds(10));
        }
        while (readSome(std::chrono::milliseconds(0))) {
        }
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

    const std::string& shown() const { return m_shown; }
    std::string err() const { return readFile(m_errPath); }
    std::string out() const { return readFile(m_outPath); }

private:
    fs::path m_errPath, m_outPath;
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_shown;
    size_t m_seen = 0;

    static bool startsWithAny(const char* text, std::initializer_list<const char*> prefixes)
    {
        for (const char* p : prefixes)
            if (std::strncmp(text, p, std::strlen(p)) == 0)
                return true;
        return false;
    }

    // False when the terminal has nothing more to show: its program has ended, or nothing came.
    bool readSome(std::chrono::milliseconds wait = std::chrono::milliseconds(1000))
    {
        pollfd p{m_master, POLLIN, 0};
        if (poll(&p, 1, int(wait.count())) <= 0)
            return wait.count() > 0 && !(p.revents & (POLLHUP | POLLERR));
        char buffer[4096];
        const ssize_t n = read(m_master, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        m_shown.append(buffer, size_t(n));
        return true;
    }
};

class Terminal : public testing::Test {
protected:
    TempDir dir;
    fs::path state() const { return dir.root / "state"; }
    fs::path historyFile() const { return state() / "vexmar" / "vxc_history"; }

    // One session that types each line after a prompt and then the empty line that ends it.
    void session(const std::vector<std::pair<std::string, std::string>>& typedAndShown)
    {
        TerminalSession vxc(dir.root, state().string());
        for (const auto& [typed, shown] : typedAndShown) {
            vxc.waitForPrompt();
            vxc.type(typed);
            vxc.waitFor(shown);
        }
        vxc.waitForPrompt();
        vxc.type(ENTER);
        EXPECT_EQ(vxc.exitCode(), 0);
        EXPECT_EQ(vxc.err(), "");
    }
};

TEST_F(Terminal, EditsALineInTheMiddle)
{
    session({
        // 10-1, two to the left, 0 put in, then 2 at the start.
        {"10-1" + LEFT + LEFT + "0" + CTRL_A + "2" + ENTER, "outl[0] = 2099\r\n"},
        // 1+2*3, the "+" taken out, then 0 at the end.
        {"1+2*3" + CTRL_A + RIGHT + RIGHT + BACKSPACE + CTRL_E + "0" + ENTER, "outl[1] = 360\r\n"},
    });
}

TEST_F(Terminal, UpRecallsTheInputsOfEarlierSessionsAndKeepsTheLast1000)
{
    std::string earlier;
    for (int i = 1; i <= 1000; ++i)
        earlier += std::to_string(i) + "\n";
    fs::create_directories(historyFile().parent_path());
    std::ofstream(historyFile()) << earlier;

    session({{"6*7" + ENTER, "outl[0] = 42\r\n"}});
    session({{UP + ENTER, "outl[0] = 42\r\n"}, {UP + UP + UP + ENTER, "outl[1] = 1000\r\n"}});

    std::string kept;
    for (int i = 4; i <= 1000; ++i)
        kept += std::to_string(i) + "\n";
    EXPECT_EQ(readFile(historyFile()), kept + "6*7\n6*7\n1000\n");
}

TEST_F(Terminal, HistoryGoesToTheHomeStateDirectoryWithoutXdgStateHome)
{
    TerminalSession vxc(dir.root, "");
    vxc.waitForPrompt();
    vxc.type("1+1" + ENTER);
    vxc.waitForPrompt();
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
    EXPECT_EQ(readFile(dir.root / "home/.local/state/vexmar/vxc_history"), "1+1\n");
    EXPECT_EQ(fs::status(dir.root / "home/.local/state/vexmar").permissions(), fs::perms::owner_all);
}

TEST_F(Terminal, TabCompletesBuiltInsUserFunctionsAndLabels)
{
    session({
        {"Tab\t5, '#')" + ENTER, "outl[0] = {1, 2, 3, 4, 5}\r\n"},
        {"twice(x) = 2*x" + ENTER, "function defined\r\n"},
        {"twi\t4)" + ENTER, "outl[1] = 8\r\n"},
        {"longName = 5" + ENTER, "outl[2] = 5\r\n"},
        {"1 + long\t" + ENTER, "outl[3] = 6\r\n"},
    });
}

// A history that cannot be kept: the console says so once and goes on.
TEST_F(Terminal, GoesOnWithoutAHistoryItCannotKeep)
{
    struct Row {
        const char* name;
        void (*setUp)(const fs::path& state);
        std::string message; // "@" stands for the state directory
        bool superuserWritesAnyway = false;
    };
    const Row rows[] = {
        {"directory cannot be made", [](const fs::path& s) { std::ofstream(s / "vexmar") << "a file"; },
         "could not make @/vexmar: Not a directory"},
        {"file is a directory", [](const fs::path& s) { fs::create_directories(s / "vexmar/vxc_history"); },
         "could not write @/vexmar/vxc_history: Is a directory"},
        {"directory is read-only",
         [](const fs::path& s) {
             fs::create_directories(s / "vexmar");
             fs::permissions(s / "vexmar", fs::perms::owner_read | fs::perms::owner_exec);
         },
         "could not write @/vexmar/vxc_history: Permission denied", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        if (row.superuserWritesAnyway && geteuid() == 0)
            continue;
        TempDir rowDir;
        const fs::path rowState = rowDir.root / "state";
        fs::create_directories(rowState);
        row.setUp(rowState);
        TerminalSession vxc(rowDir.root, rowState.string());
        for (const char* typed : {"1+1", "2+2"}) {
            vxc.waitForPrompt();
            vxc.type(typed + ENTER);
        }
        vxc.waitFor("outl[1] = 4\r\n");
        vxc.waitForPrompt();
        vxc.type(UP + UP + ENTER); // this session's inputs stay at hand
        vxc.waitFor("outl[2] = 2\r\n");
        vxc.waitForPrompt();
        vxc.type(ENTER);
        EXPECT_EQ(vxc.exitCode(), 0);
        std::string message = row.message;
        message.replace(message.find('@'), 1, rowState.string());
        EXPECT_EQ(vxc.err(), "input history off: " + message + "\n");
    }
}

// Ctrl+C ends the process, as it does without the line editor, and leaves the terminal as it was;
// Ctrl+D in an empty line is the end of input.
TEST_F(Terminal, CtrlCEndsTheProcessAndCtrlDTheInput)
{
    {
        TerminalSession vxc(dir.root, state().string());
        vxc.waitForPrompt();
        vxc.type("1+");
        vxc.type("\x03");
        EXPECT_EQ(vxc.exitCode(), 128 + SIGINT);
        EXPECT_TRUE(vxc.lineMode());
    }
    TerminalSession vxc(dir.root, state().string());
    vxc.waitForPrompt();
    vxc.type("\x04");
    EXPECT_EQ(vxc.exitCode(), 0);
    EXPECT_EQ(vxc.err(), "");
}

// With either stream not a terminal, the console reads plainly: the same text as ever, no
// escape sequence, no history.
TEST_F(Terminal, ReadsPlainlyWhenEitherStreamIsNoTerminal)
{
    {
        TerminalSession vxc(dir.root, state().string(), {.stdoutToFile = true});
        vxc.type("6*7\n");
        vxc.waitFor("6*7\r\n"); // the terminal's own echo
        vxc.type("\n");
        EXPECT_EQ(vxc.exitCode(), 0);
        EXPECT_EQ(vxc.out(), BANNER + "> \t\t\toutl[0] = 42\n> ");
    }
    {
        TerminalSession vxc(dir.root, state().string(), {.stdinFromFile = true}, "6*7\n\n");
        EXPECT_EQ(vxc.exitCode(), 0);
        std::string shown;
        for (char c : BANNER + "> \t\t\toutl[0] = 42\n> ")
            shown += c == '\n' ? "\r\n" : std::string(1, c); // the terminal's line ends
        EXPECT_EQ(vxc.shown(), shown);
    }
    EXPECT_FALSE(fs::exists(state() / "vexmar"));
}

} // namespace
