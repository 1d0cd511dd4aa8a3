#include "LineEditor.h"

#include "RPNStackEval.h"
#include "fnlist.h"

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <memory>
#include <set>
#include <vector>

#include <editline/readline.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vexmar;

namespace {

constexpr size_t HISTORY_LINES = 1000;

// The inputs of earlier sessions, one per line, in the user's state directory. Every input is
// written at once, since Ctrl+C ends the console without a chance to save at the end; the file
// is read afresh for each one, so sessions side by side keep each other's inputs. A history
// that fails is turned off for the rest of the session, saying so once.
class History {
public:
    History();
    const std::deque<std::string>& lines() const { return m_lines; }
    void add(const std::string& line);

private:
    std::string m_path;
    std::deque<std::string> m_lines;
    bool m_on = false;

    bool load();
    bool save() const;
    void turnOff(const std::string& reason);
};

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

// Makes every missing directory of path, private to the user.
bool makeDirectories(const std::string& path)
{
    size_t slash = 0;
    do {
        slash = path.find('/', slash + 1);
        const std::string dir = path.substr(0, slash);
        if (mkdir(dir.c_str(), 0700) == 0)
            continue;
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
    const int fd = open(m_path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NONBLOCK | O_CLOEXEC, 0600);
    if (fd < 0) {
        turnOff("could not write " + m_path + ": " + std::strerror(errno));
        return;
    }
    close(fd);
    m_on = true;
    if (!load())
        turnOff("could not read " + m_path + ": " + std::strerror(errno));
}

// The file's last lines; only a regular file is read, so a FIFO or a device in its place
// cannot stop the console.
bool History::load()
{
    const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == ENOENT;
    struct stat info;
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        errno = EINVAL;
        return false;
    }
    std::string text;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0)
        text.append(buffer, size_t(n));
    const int readError = errno;
    close(fd);
    if (n < 0) {
        errno = readError;
        return false;
    }
    m_lines.clear();
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos)
            end = text.size();
        m_lines.emplace_back(text, at, end - at);
        if (m_lines.size() > HISTORY_LINES)
            m_lines.pop_front();
        at = end + 1;
    }
    return true;
}

// Written beside the file and renamed over it, so a failed write leaves the old history whole.
bool History::save() const
{
    std::string text;
    for (const std::string& line : m_lines)
        text += line + '\n';
    std::string temporary = m_path + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return false;
    bool written = true;
    for (size_t at = 0; written && at < text.size();) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        written = n > 0;
        at += written ? size_t(n) : 0;
    }
    const int writeError = errno;
    if (close(fd) != 0 && written)
        written = false;
    else if (!written)
        errno = writeError;
    if (written && rename(temporary.c_str(), m_path.c_str()) == 0)
        return true;
    const int error = errno;
    unlink(temporary.c_str());
    errno = error;
    return false;
}

void History::add(const std::string& line)
{
    if (!m_on)
        return;
    if (!load()) {
        turnOff("could not read " + m_path + ": " + std::strerror(errno));
        return;
    }
    m_lines.push_back(line);
    if (m_lines.size() > HISTORY_LINES)
        m_lines.pop_front();
    if (!save())
        turnOff("could not write " + m_path + ": " + std::strerror(errno));
}

void History::turnOff(const std::string& reason)
{
    m_on = false;
    std::fprintf(stderr, "input history off: %s\n", reason.c_str());
}

// Completion: the names of the one table of built-ins, the user functions and the labels that
// start with the word before the cursor. A function's name comes with its "(".
const CRPNStackEval* namesSource = nullptr;
std::vector<std::string> matches;

std::vector<std::string> namesStartingWith(const std::string& start)
{
    std::set<std::string> names;
    auto take = [&](const std::string& name) {
        if (name.compare(0, start.size(), start) == 0)
            names.insert(name);
    };
    for (unsigned i = 0; i < fn_list.count; ++i)
        take(std::string(fn_list.items[i].name) + '(');
    for (const auto& [key, function] : namesSource->userFunctions)
        take(key.substr(0, key.find('@')) + '(');
    for (const auto& [name, value] : namesSource->globalLabels)
        take(name);
    return {names.begin(), names.end()};
}

char* nextMatch(const char*, int state)
{
    static size_t next;
    if (state == 0)
        next = 0;
    return next < matches.size() ? strdup(matches[next++].c_str()) : nullptr;
}

char** complete(const char* word, int, int)
{
    rl_attempted_completion_over = 1; // names only, never file names
    matches = namesStartingWith(word);
    return rl_completion_matches(word, nextMatch);
}

// Names are letters, digits, "_" and a leading "#"; every other character ends a word.
constexpr char wordBreaks[] = " \t\n\"'`!$%&()*+,-./:;<=>?@[\\]^{|}~";

// The editor decodes what is typed in the terminal's encoding, while the engine reads bytes in
// the "C" locale: the user's character type holds only while a line is edited.
class TerminalLocale {
public:
    TerminalLocale() : m_saved(std::setlocale(LC_CTYPE, nullptr)) { std::setlocale(LC_CTYPE, ""); }
    ~TerminalLocale() { std::setlocale(LC_CTYPE, m_saved.c_str()); }
    TerminalLocale(const TerminalLocale&) = delete;
    TerminalLocale& operator=(const TerminalLocale&) = delete;

private:
    std::string m_saved;
};

std::unique_ptr<History> history;

} // namespace

bool LineEditor::wanted()
{
    return isatty(STDIN_FILENO) && isatty(STDOUT_FILENO);
}

LineEditor::LineEditor(const CRPNStackEval& evaluator)
{
    namesSource = &evaluator;
    history = std::make_unique<History>();
    TerminalLocale locale;
    rl_readline_name = "vxc";
    rl_initialize();
    using_history();
    stifle_history(int(HISTORY_LINES));
    for (const std::string& line : history->lines())
        add_history(line.c_str());
    rl_attempted_completion_function = complete;
    rl_basic_word_break_characters = wordBreaks;
    rl_completion_append_character = '\0';
}

LineEditor::~LineEditor()
{
    clear_history();
    history.reset();
    namesSource = nullptr;
}

bool LineEditor::read(const char* prompt, std::string& line)
{
    char* text;
    {
        TerminalLocale locale;
        text = readline(prompt);
    }
    if (!text)
        return false;
    line = text;
    std::free(text);
    if (!line.empty()) {
        add_history(line.c_str());
        history->add(line);
    }
    return true;
}
