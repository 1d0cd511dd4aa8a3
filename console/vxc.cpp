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
#include <iostream>
#include <optional>
#include <sstream>
#include <string>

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
        return 2;
    }
    return 2;
}

} // namespace

class MyCallback : public Callback {
public:
    // Print and PrintLn; no flush, the prompt and the result lines flush.
    void print(const char* text, bool newline) override
    {
        std::cout << text;
        if (newline)
            std::cout << '\n';
    }
};

namespace {

void writeTitle()
{
    std::cout << '\n' << version::title_str << " console " << version::version_str << " - " << version::copyright_str;
}

Outcome help()
{
    writeTitle();
    std::cout << "\n\n"
              << "Usage:\n"
              << "1) vxc \t\t\tstarts interactive console\n"
              << "2) vxc " << OPT_EVAL << "\"<expr>\" \tevaluates <expr>, e.g. vxc " << OPT_EVAL << "\"3+4\"\n"
              << "3) vxc <file> [<ARGV[0]> ... <ARGV[n-1]>] \truns VEXMAR script <file>\n\n";
    return Outcome::Usage;
}

void reportError(const char* text)
{
    std::cerr << text << std::endl;
}

// Reads one input line after the prompt; false at the end of input with nothing read, and
// when the prompt could not be written. The whole line is taken, however long, so no input
// is split or dropped. A person at a terminal edits the line in the line editor.
bool getline(std::string& line, LineEditor* editor)
{
    if (editor)
        return std::cout.flush() && editor->read(PROMPT, line);
    std::cout << PROMPT << std::flush;
    if (!std::cout || !std::getline(std::cin, line))
        return false;
    // A CR LF line end reads like a LF one; a blank CR LF line then ends the session too.
    if (!std::cin.eof() && !line.empty() && line.back() == '\r')
        line.pop_back();
    return true;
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
    std::istringstream input(line);
    RPNStack_t program;
    try {
        parser.parse(&input, &program);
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
    std::cout << "\t\t\t";
    if (stored)
        std::cout << OUT_LIST << '[' << evaluator.outIndex << "] = ";
    std::cout.write(text.data(), static_cast<std::streamsize>(text.size())) << '\n' << std::flush;
}

Outcome interactive(CRPNStackEval& evaluator)
{
    writeTitle();
    std::cout << " \nCR to quit!\n\n";
    runAutoload(evaluator);
    CArithParser parser;
    std::optional<LineEditor> editor;
    if (LineEditor::wanted())
        editor.emplace(evaluator);
    std::string line;
    while (getline(line, editor ? &*editor : nullptr) && !line.empty())
        evaluateLine(parser, evaluator, line);
    // An error reading (or no memory left for a long line) is no end of input.
    if (std::cin.bad() || std::ferror(stdin)) {
        std::cerr << error << "could not read standard input" << std::endl;
        return Outcome::InputLost;
    }
    return Outcome::Done;
}

Outcome oneShot(CRPNStackEval& evaluator, const std::string& expression)
{
    try {
        DataObject result = evaluator.parseEval(expression);
        std::cout << result << '\n' << std::flush;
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
            std::cout << error << "could not open file <" << path << ">\n";
            return Outcome::CannotOpen;
        }
        return Outcome::Done;
    } catch (ErrBase& e) {
        std::cerr << error << e.GetErrorMessage() << std::endl;
    } catch (...) {
        std::cerr << error << "unknown exception while evaluation occured" << std::endl;
    }
    return Outcome::Failed;
}

bool isHelpOption(const char* arg)
{
    return std::strcmp(arg, "/?") == 0 || std::strcmp(arg, "-h") == 0;
}

// Output that did not reach standard output fails the run, whatever else it did; the engine
// flushes standard output itself before it writes through it.
Outcome written(Outcome outcome)
{
    if (std::cout.flush() && !std::ferror(stdout))
        return outcome;
    std::cerr << error << "could not write standard output" << std::endl;
    return Outcome::OutputLost;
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

} // namespace

int main(int argc, char* argv[])
{
    platform::tuneAllocator();
    catchFileSizeSignal();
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
