// Commands that talk to the host and the operating system, and steer the engine itself.

#include "commands.h"

#include "ErrBase.h"
#include "IntConv.h"
#include "RPNStackEval.h"
#include "platform.h"
#include "version.h"

#include <climits>

namespace Vexmar::cmd {

namespace {

// The longest path the system opens: PATH_MAX counts the terminating zero byte.
constexpr size_t LONGEST_PATH = PATH_MAX - 1;

DataObject printValue(CRPNStackEval* ev, const DataObject& x, bool newline)
{
    if (ev->callback)
        ev->callback->printValue(x, newline);
    return x;
}

// Format commands hand back the format they replace.
std::string replaceFormat(const std::string& format)
{
    std::string previous = DataObject::format_number;
    DataObject::format_number = format;
    return previous;
}

} // namespace

DataObject Print(CRPNStackEval* ev, const DataObject& x) { return printValue(ev, x, false); }

DataObject PrintLn1(CRPNStackEval* ev, const DataObject& x) { return printValue(ev, x, true); }

double PrintLn0(CRPNStackEval* ev)
{
    if (ev->callback)
        ev->callback->print("", true);
    return 0;
}

double GetTicks() { return platform::tickCount(); }

double Beep(double frequency, double duration)
{
    platform::beep(pattern32(frequency), pattern32(duration));
    return 0;
}

double Exec1(const TextArg& file) { return platform::shellOpen(file.value.formattedString(0), std::string()) ? 0 : 1; }

double Exec2(std::string file, std::string parameters) { return platform::shellOpen(file, parameters) ? 0 : 1; }

std::string SetStdFormat() { return replaceFormat(DataObject::STD_FORMAT); }
std::string SetSciFormat() { return replaceFormat("%.12e"); }
std::string SetHexFormat() { return replaceFormat("0x%x"); }
std::string SetBinFormat() { return replaceFormat("0b%b"); }
std::string SetNumFormat(std::string format) { return replaceFormat(format); }

double SetRecursionLimit(int limit) { return CRPNStackEval::SetRecursionLimit(limit); }

std::string Sprintf(std::string format, const DataObject& args) { return args.sprintf(format, false); }

DataObject Eval(CRPNStackEval* ev, const TextArg& text) { return ev->parseEvalText(text.value); }

double Load(CRPNStackEval* ev, const TextArg& path)
{
    // No file has a longer name than the system takes, so a longer text is made no further.
    bool tooLong = false;
    const std::string name = path.value.formattedString(0, LONGEST_PATH, &tooLong);
    // The path reaches the file system as a C string: a zero byte would cut it short and
    // open some other file, so such a path names no file at all.
    if (tooLong || name.find('\0') != std::string::npos)
        return 1;
    return ev->load(name.c_str()) ? 1 : 0;
}

// Nothing past the message's room is ever shown, so no more of the text is made.
double Error(const TextArg& text) { throw ErrUserDef(text.value.formattedString(0, sizeof(ErrBase::message) - 1)); }

DataObject Version(CRPNStackEval*)
{
    return DataObject(std::string(version::title_str) + ' ' + version::version_str, DataObject::STRING);
}

DataObject ClearAll(CRPNStackEval* ev)
{
    ev->clearAll();
    return DataObject("ClearAll", DataObject::MESSAGE);
}

} // namespace Vexmar::cmd
