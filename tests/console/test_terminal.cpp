// The console's prompt at a terminal: the real vxc runs on a pseudo-terminal, the test types
// keys into it as a person would and reads what the terminal shows. Standard error goes to a
// file, so its messages can be counted apart from the terminal's echo.

#include "RunVxc.h"
#include "ScreenModel.h"
#include "version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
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
const std::string UP = "\x1b[A", LEFT = "\x1b[D", RIGHT = "\x1b[C", END = "\x1b[F", CTRL_A = "\x01",
                  CTRL_E = "\x05", BACKSPACE = "\x7f", ENTER = "\r";

constexpr auto PATIENCE = std::chrono::seconds(30); // only a hung console waits this long

struct Streams {
    bool stdinFromFile = false; // the typed lines, from a file in place of the terminal
    bool stdoutToFile = false;
    bool stderrToTerminal = false; // in place of the file
};

// The terminal and the environment a session starts with.
struct Setting {
    std::vector<std::string> env = {}; // "NAME=value" over the defaults, or "NAME" to leave it unset
    int rows = 24, columns = 200;
};

class TerminalSession {
public:
    // Runs vxc in `dir`/work with HOME at `dir`/home and the given XDG_STATE_HOME (none when empty).
    // The locale is C unless the setting names one; TERM is xterm unless the setting says otherwise.
    TerminalSession(const fs::path& dir, const std::string& stateHome, Streams streams = {},
                    const std::string& typedInFile = "", const Setting& setting = {})
        : m_errPath(dir / "stderr"), m_outPath(dir / "stdout"), m_screen(setting.rows, setting.columns)
    {
        fs::create_directories(dir / "work");
        const fs::path inPath = dir / "stdin";
        std::ofstream(inPath, std::ios::binary) << typedInFile;
        std::vector<std::string> env{"HOME=" + (dir / "home").string(), "TERM=xterm"};
        if (!stateHome.empty())
            env.push_back("XDG_STATE_HOME=" + stateHome);
        for (const std::string& e : setting.env) {
            const std::string name = e.substr(0, e.find('='));
            std::erase_if(env, [&](const std::string& d) { return d.compare(0, name.size() + 1, name + "=") == 0; });
            if (e.find('=') != std::string::npos)
                env.push_back(e);
        }
        for (char** e = environ; *e; ++e)
            if (!startsWithAny(*e, {"HOME=", "TERM=", "XDG_STATE_HOME=", "EDITRC=", "PRINTF_EXPONENT_DIGITS=", "LANG=",
                                    "LC_", "LANGUAGE=", "LOCPATH=", "TERMINFO"}))
                env.push_back(*e);
        std::vector<char*> envp;
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        std::string program = VXC_PATH;
        char* argv[] = {program.data(), nullptr};
        const std::string work = (dir / "work").string();

        winsize size{};
        size.ws_row = static_cast<unsigned short>(setting.rows);
        size.ws_col = static_cast<unsigned short>(setting.columns);
        m_pid = forkpty(&m_master, nullptr, nullptr, &size);
        if (m_pid < 0)
            throw std::runtime_error("forkpty failed");
        if (m_pid == 0) {
            const int err = streams.stderrToTerminal ? 1 : open(m_errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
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

    // Types the keys, reading what the terminal shows meanwhile, so a long paste cannot fill the
    // terminal's buffers both ways.
    void type(const std::string& keys)
    {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        for (size_t at = 0; at < keys.size();) {
            pollfd p{m_master, POLLOUT, 0};
            if (poll(&p, 1, 10) > 0 && (p.revents & POLLOUT)) {
                const ssize_t n = write(m_master, keys.data() + at, std::min<size_t>(keys.size() - at, 1024));
                ASSERT_GT(n, 0);
                at += size_t(n);
            }
            readSome(std::chrono::milliseconds(0));
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the terminal took no more keys";
        }
    }

    // Reads what the terminal shows until `done` holds of the screen.
    void waitForScreen(const std::function<bool(const vxctest::ScreenModel&)>& done, const std::string& what)
    {
        const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
        while (!done(m_screen)) {
            if (std::chrono::steady_clock::now() > deadline || !readSome()) {
                ADD_FAILURE() << "the screen never showed " << what << "; it shows:\n"
                              << m_screen.text() << "\nwith the cursor at row " << m_screen.cursorRow()
                              << ", column " << m_screen.cursorColumn();
                return;
            }
        }
    }

    // Waits until the cursor's row reads `row` with the cursor at `column`.
    void waitForRow(const std::string& row, int column)
    {
        waitForScreen(
            [&](const vxctest::ScreenModel& s) { return s.row(s.cursorRow()) == row && s.cursorColumn() == column; },
            "\"" + row + "\" with the cursor at column " + std::to_string(column));
    }

    // Changes the terminal's size, once what was written before has been read.
    void resize(int rows, int columns)
    {
        do
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        while (readSome(std::chrono::milliseconds(0)));
        winsize size{};
        size.ws_row = static_cast<unsigned short>(rows);
        size.ws_col = static_cast<unsigned short>(columns);
        ASSERT_EQ(ioctl(m_master, TIOCSWINSZ, &size), 0);
        m_screen.resize(rows, columns);
    }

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
    const vxctest::ScreenModel& screen() const { return m_screen; }
    std::string err() const { return readFile(m_errPath); }
    std::string out() const { return readFile(m_outPath); }

private:
    fs::path m_errPath, m_outPath;
    int m_master = -1;
    pid_t m_pid = -1;
    std::string m_shown;
    size_t m_seen = 0;
    vxctest::ScreenModel m_screen;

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
        m_screen.feed(std::string_view(buffer, size_t(n)));
        return true;
    }
};

class Terminal : public testing::Test {
protected:
    TempDir dir;
    fs::path state() const { return dir.root / "state"; }
    fs::path historyFile() const { return state() / "vexmar" / "vxc_history"; }

    // One session that types each line after a prompt and then the empty line that ends it.
    void session(const std::vector<std::pair<std::string, std::string>>& typedAndShown, const Setting& setting = {})
    {
        TerminalSession vxc(dir.root, state().string(), {}, "", setting);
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

// "1\n2\n..." up to `count`, as a history file of earlier sessions.
std::string numberedLines(int count)
{
    std::string lines;
    for (int i = 1; i <= count; ++i)
        lines += std::to_string(i) + "\n";
    return lines;
}

// An input costs an append to the file; the end of the session cuts it back to the last 1000.
TEST_F(Terminal, AnInputIsAppendedAndTheSessionsEndCutsTheFileBack)
{
    const std::string earlier = numberedLines(1000);
    fs::create_directories(historyFile().parent_path());
    std::ofstream(historyFile()) << earlier;
    struct stat before;
    ASSERT_EQ(stat(historyFile().c_str(), &before), 0);

    TerminalSession vxc(dir.root, state().string());
    vxc.waitForPrompt();
    vxc.type("6*7" + ENTER);
    vxc.waitFor("outl[0] = 42\r\n");
    vxc.waitForPrompt();
    EXPECT_EQ(readFile(historyFile()), earlier + "6*7\n");
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
    EXPECT_EQ(readFile(historyFile()), earlier.substr(earlier.find('\n') + 1) + "6*7\n");
    struct stat after;
    ASSERT_EQ(stat(historyFile().c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
}

// Lines that are no UTF-8, as a session in another encoding writes them, hide no other line.
TEST_F(Terminal, LinesThatAreNoUtf8HideNoOlderLine)
{
    fs::create_directories(historyFile().parent_path());
    std::ofstream(historyFile()) << "1+1\n2+2\n\"\xe9\"\n3+3\n4+4\n";
    session({{UP + UP + UP + UP + UP + ENTER, "outl[0] = 2\r\n"},
             {"\x12" "1+" + ENTER, "outl[1] = 2\r\n"},
             {UP + UP + UP + UP + UP + ENTER, "outl[2] = \"\xe9\"\r\n"}});
}

// Two sessions that take inputs at the same moment keep every one of them.
TEST_F(Terminal, TwoSessionsAtOnceLoseNoInput)
{
    TempDir other;
    TerminalSession first(dir.root, state().string()), second(other.root, state().string());
    std::string typed[2];
    for (int i = 1; i <= 200; ++i)
        for (int s = 0; s < 2; ++s)
            typed[s] += std::to_string((s + 1) * 1000 + i) + ENTER;
    first.waitForPrompt();
    second.waitForPrompt();
    std::thread typing([&] { second.type(typed[1]); });
    first.type(typed[0]);
    typing.join();
    first.waitFor("outl[199] = 1200\r\n");
    second.waitFor("outl[199] = 2200\r\n");
    for (TerminalSession* vxc : {&first, &second}) {
        vxc->waitForPrompt();
        vxc->type(ENTER);
        EXPECT_EQ(vxc->exitCode(), 0);
    }
    std::string kept[2];
    std::istringstream lines(readFile(historyFile()));
    for (std::string line; std::getline(lines, line);)
        kept[line[0] == '1' ? 0 : 1] += line + ENTER;
    EXPECT_EQ(kept[0], typed[0]);
    EXPECT_EQ(kept[1], typed[1]);
}

// A history file that is a symbolic link stays one, and the file keeps its owner and mode, also
// when it is cut back; what the history makes as root in a user's folders is the user's.
TEST_F(Terminal, TheHistoryIsWrittenInPlaceThroughALink)
{
    constexpr uid_t USER = 4321;
    const fs::path folder = historyFile().parent_path(), target = folder / "other.txt";
    fs::create_directories(folder);
    const std::string earlier = numberedLines(1000);
    std::ofstream(target) << earlier;
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    fs::create_symlink("other.txt", historyFile());
    const bool root = geteuid() == 0;
    if (root) {
        ASSERT_EQ(chown(target.c_str(), USER, USER), 0);
    }

    session({{"6*7" + ENTER, "outl[0] = 42\r\n"}});
    EXPECT_TRUE(fs::is_symlink(historyFile()));
    EXPECT_EQ(readFile(target), earlier.substr(earlier.find('\n') + 1) + "6*7\n");
    struct stat info;
    ASSERT_EQ(stat(target.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    if (!root)
        return;
    EXPECT_EQ(info.st_uid, USER);

    // No history yet, in the folders of another user.
    TempDir fresh;
    fs::create_directories(fresh.root / "state");
    ASSERT_EQ(chown((fresh.root / "state").c_str(), USER, USER), 0);
    TerminalSession vxc(fresh.root, (fresh.root / "state").string());
    vxc.waitForPrompt();
    vxc.type("1+1" + ENTER);
    vxc.waitFor("outl[0] = 2\r\n");
    vxc.waitForPrompt();
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
    for (const char* made : {"state/vexmar", "state/vexmar/vxc_history"}) {
        ASSERT_EQ(stat((fresh.root / made).c_str(), &info), 0);
        EXPECT_EQ(info.st_uid, USER) << made;
    }
}

// A history file deleted during a session stays gone with its lines: only later inputs are kept.
TEST_F(Terminal, AHistoryDeletedDuringASessionStaysGone)
{
    fs::create_directories(historyFile().parent_path());
    std::ofstream(historyFile()) << "secret = 1\n";
    TerminalSession vxc(dir.root, state().string());
    vxc.waitForPrompt();
    vxc.type("password = 2" + ENTER);
    vxc.waitFor("outl[0] = 2\r\n");
    vxc.waitForPrompt();
    fs::remove(historyFile());
    vxc.type("3+3" + ENTER);
    vxc.waitFor("outl[1] = 6\r\n");
    vxc.waitForPrompt();
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
    EXPECT_EQ(readFile(historyFile()), "3+3\n");
}

// What is kept is bounded in bytes too: a line too long to keep takes no time at the start and
// is gone once the file is cut back.
TEST_F(Terminal, TheHistoryIsBoundedInBytes)
{
    fs::create_directories(historyFile().parent_path());
    std::ofstream(historyFile()) << "0+0\n" << std::string(3 << 20, '1') << "\n1+1\n";
    session({{UP + ENTER, "outl[0] = 2\r\n"}, {UP + UP + UP + ENTER, "outl[1] = 2\r\n"}});
    EXPECT_EQ(readFile(historyFile()), "1+1\n1+1\n1+1\n");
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
// Ctrl+D in an empty line is the end of input, and ends the line.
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
    // The line is ended, so that what comes next, such as the shell's prompt, starts a row of its own.
    EXPECT_EQ(vxc.screen().cursorColumn(), 0);
    EXPECT_EQ(vxc.screen().row(vxc.screen().cursorRow() - 1), ">");
}

// What is typed reaches the line whatever the locale says: UTF-8 in the C and POSIX locales and
// in a UTF-8 locale that is not installed, where characters outside ASCII used to be dropped.
TEST_F(Terminal, TypedTextReachesTheLineInAnyLocale)
{
    const std::vector<std::string> locales[] = {{"LC_ALL=C"}, {"LANG=POSIX"}, {"LANG=xx_XX.UTF-8"}, {"LC_ALL=C.UTF-8"}};
    for (const auto& locale : locales) {
        SCOPED_TRACE(locale[0]);
        session({{"\"é中\" + \"x\"" + ENTER, "outl[0] = \"é中x\"\r\n"},
                 {"\"caf\" + \"é!\"" + LEFT + LEFT + BACKSPACE + ENTER, "outl[1] = \"caf!\"\r\n"},
                 {"\"é中ü\"" + LEFT + LEFT + BACKSPACE + ENTER, "outl[2] = \"éü\"\r\n"}},
                {.env = locale});
    }
}

// In an installed locale of one byte per character, each byte typed is a character of its own.
TEST_F(Terminal, AnInstalledSingleByteLocaleTakesEachByteAsACharacter)
{
    const fs::path locales = dir.root / "locales";
    fs::create_directories(locales);
    std::string target = (locales / "en_US.ISO-8859-1").string();
    char program[] = "localedef", input[] = "-i", source[] = "en_US", charmap[] = "-f", latin1[] = "ISO-8859-1";
    char* argv[] = {program, input, source, charmap, latin1, target.data(), nullptr};
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    int status = -1;
    const bool made = posix_spawnp(&pid, program, &quiet, nullptr, argv, environ) == 0 &&
                      waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    posix_spawn_file_actions_destroy(&quiet);
    if (!made)
        GTEST_SKIP() << "localedef cannot make an ISO-8859-1 locale here";
    TerminalSession vxc(dir.root, state().string(), {}, "",
                        {.env = {"LOCPATH=" + locales.string(), "LC_ALL=en_US.ISO-8859-1"}});
    vxc.waitForPrompt();
    vxc.type("\"\xe9\xe8\xfc\"" + LEFT + LEFT + BACKSPACE);
    vxc.waitForRow("> \"\xe9\xfc\"", 4);
    vxc.type(ENTER);
    vxc.waitFor("outl[0] = \"\xe9\xfc\"\r\n");
    vxc.waitForPrompt();
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
}

// After every edit the screen shows the line as it is, with the cursor where the next key acts,
// whatever the characters' widths.
TEST_F(Terminal, TheScreenShowsTheLineAfterEveryEdit)
{
    const std::string ACUTE = "\xcc\x81"; // a combining accent
    struct Row {
        const char* name;
        std::string keys;
        std::string shown;   // from the prompt's row down
        int row, column;     // the cursor's, the row counted from the prompt's
        std::string result;
        int columns = 200;
    };
    const Row rows[] = {
        {"wide characters", "\"x中中文文\"" + LEFT + LEFT + LEFT + LEFT + BACKSPACE + LEFT + RIGHT, "> \"x中文文\"", 0, 4,
         "\"x中文文\""},
        {"wide characters, deleted forward", "\"中文字\"" + CTRL_A + RIGHT + RIGHT + "\x04" + RIGHT, "> \"中字\"", 0, 7,
         "\"中字\""},
        {"combining accents", "\"e" + ACUTE + "e" + ACUTE + "x\"" + LEFT + LEFT + BACKSPACE, "> \"e" + ACUTE + "x\"", 0, 4,
         "\"e" + ACUTE + "x\""},
        {"emoji", "\"😀😀a\"" + LEFT + LEFT + BACKSPACE + LEFT, "> \"😀a\"", 0, 3, "\"😀a\""},
        {"a byte that is no UTF-8", "\"\xff" "a\"" + LEFT + LEFT, "> \"\\xFFa\"", 0, 7, "\"\xff" "a\""},
        {"wide characters at the margin", "\"中中中中中\"" + CTRL_A + "x", "> x\"中中中中\n中\"", 0, 3, "", 12},
        {"a line that wraps, changed at its start", std::string(25, '1') + CTRL_A + "2+" + CTRL_E,
         "> 2+111111\n1111111111\n111111111", 2, 9, "", 10},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TempDir rowDir;
        TerminalSession vxc(rowDir.root, state().string(), {}, "", {.columns = row.columns});
        vxc.waitForPrompt();
        vxc.type(row.keys);
        vxc.waitForScreen(
            [&](const vxctest::ScreenModel& s) {
                const int prompt = s.cursorRow() - row.row;
                return prompt >= 0 && s.text(prompt) == row.shown && s.cursorColumn() == row.column;
            },
            "\"" + row.shown + "\" with the cursor at row " + std::to_string(row.row) + ", column " +
                std::to_string(row.column));
        EXPECT_EQ(vxc.screen().problems(), std::vector<std::string>());
        if (!row.result.empty()) {
            vxc.type(END + ENTER);
            vxc.waitFor("outl[0] = " + row.result + "\r\n");
            vxc.waitForPrompt();
        }
        vxc.type(CTRL_A + "\x0b" + ENTER);
        EXPECT_EQ(vxc.exitCode(), 0);
    }
}

// A size changed while an input runs holds for the next line, and one changed while a line is
// edited holds at once.
TEST_F(Terminal, TakesTheTerminalsSizeAsItChanges)
{
    fs::create_directories(dir.root / "work");
    const fs::path fifo = dir.root / "work" / "wait";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    const int writer = open(fifo.c_str(), O_RDWR | O_CLOEXEC); // ReadData waits for it to close
    ASSERT_GE(writer, 0);
    TerminalSession vxc(dir.root, state().string(), {}, "", {.columns = 120});
    vxc.waitForPrompt();
    vxc.type("ReadData(\"wait\")" + ENTER);
    const auto deadline = std::chrono::steady_clock::now() + PATIENCE;
    while (!vxc.lineMode() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    vxc.resize(24, 60);
    close(writer);
    vxc.waitFor("outl[0] = {}\r\n");
    vxc.waitForPrompt();
    vxc.type(std::string(98, '0') + "1" + CTRL_A + "2+");
    vxc.waitForScreen(
        [](const vxctest::ScreenModel& s) {
            return s.cursorColumn() == 4 &&
                   s.text(s.cursorRow()) == "> 2+" + std::string(56, '0') + "\n" + std::string(42, '0') + "1";
        },
        "the line in two rows of 60");
    vxc.type(ENTER);
    vxc.waitFor("outl[1] = 3\r\n");

    vxc.waitForPrompt();
    vxc.type("1234567890");
    vxc.waitForRow("> 1234567890", 12);
    vxc.resize(24, 8);
    vxc.type(LEFT);
    vxc.waitForScreen([](const vxctest::ScreenModel& s) { return s.text(s.cursorRow() - 1) == "> 123456\n7890" &&
                                                                 s.cursorColumn() == 3; },
                      "the line in rows of 8");
    vxc.type(ENTER);
    vxc.waitFor("outl[2] = 1234567890\r\n");
    vxc.waitForPrompt();
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
}

// The keys do as bash's do by default; a key that bash leaves unbound does nothing at all.
TEST_F(Terminal, KeysActAsInBashAndUnboundKeysDoNothing)
{
    const std::string ALT_LEFT = "\x1b[1;3D", ALT_RIGHT = "\x1b[1;3C", CTRL_LEFT = "\x1b[1;5D", CTRL_U = "\x15",
                      CTRL_K = "\x0b", CTRL_Y = "\x19", CTRL_W = "\x17", CTRL_T = "\x14", UNDO = "\x1f",
                      CTRL_DELETE = "\x1b[3;5~", ALT_BACKSPACE = "\x1b\x7f", ALT_B = "\x1b" "b", ALT_D = "\x1b" "d",
                      ALT_Y = "\x1by";
    const std::string unbound[] = {"\x1b[1;3A", "\x1b[1;3B", "\x1b[5~", "\x1b[6~", "\x1b[2~", "\x1b[15~",
                                   "\x1bOP",    "\x1b[1;2A", "\x1b[1;5A", "\x1b[24;5~", "\x1b" "z", "\x00"s,
                                   "\x1b\x1b",  "\x1b[200~"};
    std::string allUnbound;
    for (const std::string& key : unbound)
        allUnbound += key;
    const std::pair<std::string, std::string> rows[] = {
        {"11+22" + ALT_LEFT + "3", "333"},
        {"11+22" + ALT_LEFT + ALT_LEFT + ALT_RIGHT + "0", "132"},
        {"1+2" + allUnbound + "0", "21"},
        {"12+34" + CTRL_LEFT + CTRL_LEFT + CTRL_DELETE + "5", "39"},
        {"99+1" + LEFT + CTRL_U + "2", "21"},
        {"99+1" + CTRL_U + "7", "7"},
        {"1+2" + LEFT + "0" + UNDO, "3"},
        {"12+34" + CTRL_A + CTRL_K + UNDO, "46"},
        {"2*3" + CTRL_A + CTRL_K + "4+" + CTRL_Y, "10"},
        {"1+23" + ALT_B + ALT_D + "5", "6"},
        {"10+20" + ALT_BACKSPACE + "5", "15"},
        {"1 + 22" + CTRL_W + "3", "4"},
        {"12" + CTRL_T, "21"},
        {"1+2" + CTRL_W + "3+4" + CTRL_W + CTRL_Y + ALT_Y, "3"},
    };
    std::vector<std::pair<std::string, std::string>> typed;
    for (const auto& [keys, result] : rows)
        typed.push_back({keys + ENTER, "outl[" + std::to_string(typed.size()) + "] = " + result + "\r\n"});
    session(typed);
}

// A terminal that cannot move its cursor gets the line in one row, redrawn with CR and
// backspaces, and no escape sequence.
TEST_F(Terminal, EditsWithoutEscapeSequencesWhereTheTerminalKnowsNone)
{
    for (const char* term : {"TERM=dumb", "TERM", "TERM=no-such-terminal"}) {
        SCOPED_TRACE(term);
        TempDir rowDir;
        TerminalSession vxc(rowDir.root, (rowDir.root / "state").string(), {}, "", {.env = {term}, .columns = 20});
        for (const auto& [keys, shown] : std::vector<std::pair<std::string, std::string>>{
                 {"12+3" + LEFT + LEFT + BACKSPACE + ENTER, "outl[0] = 4\r\n"},
                 {UP + ENTER, "outl[1] = 4\r\n"},
                 {std::string(30, '1') + CTRL_A + "9" + CTRL_E + "+1" + ENTER, "outl[2] = 9.11111111111e+030\r\n"}}) {
            vxc.waitForPrompt();
            vxc.type(keys);
            vxc.waitFor(shown);
        }
        vxc.waitForPrompt();
        vxc.type(ENTER);
        EXPECT_EQ(vxc.exitCode(), 0);
        EXPECT_EQ(vxc.shown().find('\x1b'), std::string::npos);
    }
}

// A paste of 100,000 characters is one line.
TEST_F(Terminal, TakesALongPasteAsOneLine)
{
    std::string paste(100000, 'a');
    paste.front() = paste.back() = '"';
    session({{paste + ENTER, "aaa\"\r\n"}, {"Size(out)" + ENTER, "outl[1] = 99998\r\n"}});
}

// Printed text that waits for its line end shows before an error, as the terminal gets both.
TEST_F(Terminal, PrintedTextShowsBeforeAnError)
{
    TerminalSession vxc(dir.root, state().string(), {.stderrToTerminal = true});
    vxc.waitForPrompt();
    vxc.type("Print(\"p\"); Error(\"e\")" + ENTER);
    vxc.waitFor("error: 'user defined' e\r\n");
    vxc.waitForPrompt();
    vxc.type(ENTER);
    EXPECT_EQ(vxc.exitCode(), 0);
    // The printed "p" comes first, the error right after it, then the next prompt.
    const std::string shown = vxc.shown();
    const size_t error = shown.find("perror: 'user defined' e\r\n");
    ASSERT_NE(error, std::string::npos) << shown;
    EXPECT_NE(shown.find("> ", error), std::string::npos) << shown;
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
