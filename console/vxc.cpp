// vxc: the calculator on a text terminal. An interactive prompt, one expression from the
// command line, or a script file run with an argument list.

#include "ArithParser.h"
#include "Callback.h"
#include "DataObject.h"
#include "ErrBase.h"
#include "LineEditor.h"
#include "OutNames.h"
#include "RPNStackEval.h"
#include "platform.h"
#include "version.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <string_view>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vexmar;

namespace {

constexpr char OPT_EVAL[] = "/e:";
constexpr size_t OPT_EVAL_LEN = sizeof OPT_EVAL - 1;
constexpr char PROMPT[] = "> ";
constexpr char error[] = "VXC.EXE error:\n";
// In place of a stored result whose text could not be made.
constexpr char UNSHOWN[] = "(stored, but could not be shown)";

// How a run ended; mapped to the exit code at the end of main.
enum class Outcome {
    Done,
    Usage,
    CannotOpen,
    Failed,
    InputLost,  // a line of standard input could not be read
    OutputLost, // standard output could not be written
    ErrorLost,  // an error message could not be written to standard error
};

int exitCode(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Done:
        return 0;
    case Outcome::Usage:
    case Outcome::CannotOpen:
        return 1;
    case Outcome::Failed:
    case Outcome::InputLost:
    case Outcome::OutputLost:
    case Outcome::ErrorLost:
        return 2;
    }
    return 2;
}

// The standard files go through stdio, not the C++ streams, which would set up their locales
// at every start: a good part of a short run's time. Like a stream, standard output takes
// nothing more once a write to it has failed.
bool outputFailed = false;

void out(std::string_view text)
{
    if (!outputFailed && !text.empty() && std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
        outputFailed = true;
}

// False once a write to standard output has failed.
bool flushOut()
{
    if (!outputFailed && std::fflush(stdout) != 0)
        outputFailed = true;
    return !outputFailed;
}

// An error message that did not reach standard error; the run fails for it in the end.
bool errorLost = false;

// A line of standard error, written at once. What was printed before it goes out first, so
// the two streams keep their order where they meet (2>&1, a terminal).
void reportError(std::string_view first, std::string_view second = {})
{
    flushOut();
    for (const std::string_view part : {first, second, std::string_view("\n")})
        if (!part.empty() && std::fwrite(part.data(), 1, part.size(), stderr) != part.size())
            errorLost = true;
    if (std::fflush(stderr) != 0)
        errorLost = true;
}

// A line of standard input that could not be read, or not held in memory.
bool inputLost = false;

// Reads one line of standard input, however long, into line without its end; false at the end
// of input with nothing read, or when the line is lost. Byte by byte into the line itself, so
// a long line takes no more memory than the line.
bool readLine(std::string& line)
{
    line.clear();
    try {
        for (int c; (c = getc_unlocked(stdin)) != EOF;) {
            if (c == '\n') {
                // A CR LF line end reads like a LF one; a blank CR LF line then ends the session too.
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            line += static_cast<char>(c);
        }
    } catch (const std::bad_alloc&) {
        inputLost = true;
        return false;
    }
    // The end of input, or a read error (which the caller asks ferror about): a last line
    // without its end still counts.
    return !line.empty();
}

} // namespace

class MyCallback : public Callback {
public:
    // Print and PrintLn; no flush, the prompt and the result lines flush.
    void print(const char* text, bool newline) override
    {
        out(text);
        if (newline)
            out("\n");
    }
};

namespace {

void writeTitle()
{
    out("\n");
    out(version::title_str);
    out(" console ");
    out(version::version_str);
    out(" - ");
    out(version::copyright_str);
}

Outcome help()
{
    writeTitle();
    out("\n\n"
        "Usage:\n"
        "1) vxc \t\t\tstarts interactive console\n");
    out(std::string("2) vxc ") + OPT_EVAL + "\"<expr>\" \tevaluates <expr>, e.g. vxc " + OPT_EVAL + "\"3+4\"\n");
    out("3) vxc <file> [<ARGV[0]> ... <ARGV[n-1]>] \truns VEXMAR script <file>\n\n");
    return Outcome::Usage;
}

// Reads one input line after the prompt; false at the end of input with nothing read, and
// when the prompt could not be written. The whole line is taken, however long, so no input
// is split or dropped. A person at a terminal edits the line in the line editor.
bool getline(std::string& line, LineEditor* editor)
{
    if (editor)
        return flushOut() && editor->read(PROMPT, line);
    out(PROMPT);
    return flushOut() && readLine(line);
}

void runAutoload(CRPNStackEval& evaluator)
{
    try {
        evaluator.load("autoload.vx"); // a missing start-up script is no error
    } catch (ErrBase& e) {
        reportError(e.GetErrorMessage());
    } catch (...) {
        reportError("unknown exception while autoload ocured");
    }
}

void evaluateLine(CArithParser& parser, CRPNStackEval& evaluator, const std::string& line)
{
    // Zero bytes go to the engine unchanged, as they would from a script file.
    RPNStack_t program;
    try {
        parser.parse(std::string_view(line), &program);
    } catch (ErrBase& e) {
        reportError(e.GetErrorMessage());
        return;
    } catch (...) {
        reportError("unknown exception in parser occured");
        return;
    }
    // The result's destructor frees its compound part, if it has one.
    DataObject result;
    try {
        result = evaluator.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
    } catch (ErrBase& e) {
        reportError(e.GetErrorMessage());
        return;
    } catch (...) {
        reportError("unknown exception in evaluator occured");
        return;
    }
    const bool stored = result.did != DataObject::MESSAGE;
    std::string text;
    try {
        text = result.formattedString(1);
    } catch (...) {
        if (!stored) {
            reportError("unknown exception in evaluator occured");
            return;
        }
        // The result is in the list all the same: only its text could not be made.
        text = UNSHOWN;
    }
    out("\t\t\t");
    if (stored) {
        out(OUT_LIST);
        out("[");
        out(std::to_string(evaluator.outIndex));
        out("] = ");
    }
    out(text);
    out("\n");
    flushOut();
}

Outcome interactive(CRPNStackEval& evaluator)
{
    writeTitle();
    out(" \nCR to quit!\n\n");
    runAutoload(evaluator);
    CArithParser parser;
    std::optional<LineEditor> editor;
    if (LineEditor::wanted())
        editor.emplace(evaluator);
    std::string line;
    while (getline(line, editor ? &*editor : nullptr) && !line.empty())
        evaluateLine(parser, evaluator, line);
    // An error reading (or no memory left for a long line) is no end of input.
    if (inputLost || std::ferror(stdin)) {
        reportError(error, "could not read standard input");
        return Outcome::InputLost;
    }
    return Outcome::Done;
}

Outcome oneShot(CRPNStackEval& evaluator, const std::string& expression)
{
    try {
        const DataObject result = evaluator.parseEval(expression);
        out(result.formattedString(1));
        out("\n");
        flushOut();
        return Outcome::Done;
    } catch (ErrBase& e) {
        reportError(e.GetErrorMessage());
    } catch (...) {
        reportError("unknown exception in parser occured");
    }
    return Outcome::Failed;
}

// ARGV = {"<arg>", ...}, each literal reading back as exactly its argument.
std::string argvAssignment(int argc, char* argv[])
{
    std::string text = "ARGV = {";
    for (int i = 1; i < argc; ++i) {
        if (i > 1)
            text += ", ";
        text += '"';
        for (const char* p = argv[i]; *p; ++p) {
            if (*p == '\\' || *p == '"')
                text += '\\';
            text += *p;
        }
        text += '"';
    }
    text += '}';
    return text;
}

Outcome script(CRPNStackEval& evaluator, int argc, char* argv[])
{
    const char* path = argv[1];
    try {
        evaluator.parseEval(argvAssignment(argc, argv));
        if (evaluator.load(path)) {
            out(error);
            out(std::string("could not open file <") + path + ">\n");
            return Outcome::CannotOpen;
        }
        return Outcome::Done;
    } catch (ErrBase& e) {
        reportError(error, e.GetErrorMessage());
    } catch (...) {
        reportError(error, "unknown exception while evaluation occured");
    }
    return Outcome::Failed;
}

bool isHelpOption(const char* arg)
{
    return std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "-h") == 0;
}

// Output that did not reach standard output or standard error fails the run, whatever else
// it did; the engine flushes standard output itself before it writes through it.
Outcome written(Outcome outcome)
{
    if (!flushOut() || std::ferror(stdout)) {
        reportError(error, "could not write standard output");
        return Outcome::OutputLost;
    }
    return errorLost ? Outcome::ErrorLost : outcome;
}

// Past the file size limit a write to standard output then fails (EFBIG) and is reported like
// one to a full disk, where SIGXFSZ would end the program without a word. A handler rather
// than SIG_IGN, so that programs Exec starts get the default back.
void catchFileSizeSignal()
{
    struct sigaction action {};
    action.sa_handler = [](int) {};
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    sigaction(SIGXFSZ, &action, nullptr);
}

// A pipe or terminal handed over non-blocking would have stdio drop what it cannot take at
// once: O_NONBLOCK belongs to the open file, which the program shares with whoever handed it
// over. An open file of the program's own, blocking, takes everything, as a blocking pipe
// does, and leaves theirs as it is.
void writeBlocking(int fd)
{
    const int flags = fcntl(fd, F_GETFL);
    struct stat info;
    if (flags < 0 || !(flags & O_NONBLOCK) || fstat(fd, &info) != 0 ||
        !(S_ISFIFO(info.st_mode) || S_ISCHR(info.st_mode)))
        return;
    // Opened without waiting: a FIFO whose reader has gone stays as it is.
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int own = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (own < 0)
        return;
    const int ownFlags = fcntl(own, F_GETFL);
    if (ownFlags >= 0 && fcntl(own, F_SETFL, ownFlags & ~O_NONBLOCK) == 0)
        dup2(own, fd);
    close(own);
}

} // namespace

int main(int argc, char* argv[])
{
    platform::tuneAllocator();
    catchFileSizeSignal();
    writeBlocking(STDOUT_FILENO);
    writeBlocking(STDERR_FILENO);
    if (argc == 2 && isHelpOption(argv[1]))
        return exitCode(written(help()));

    CRPNStackEval evaluator;
    MyCallback callback;
    evaluator.callback = &callback;

    Outcome outcome;
    if (argc < 2)
        outcome = interactive(evaluator);
    else if (std::strncmp(argv[1], OPT_EVAL, OPT_EVAL_LEN) == 0)
        outcome = argc > 2 ? help() : oneShot(evaluator, argv[1] + OPT_EVAL_LEN);
    else
        outcome = script(evaluator, argc, argv);
    return exitCode(written(outcome));
}
