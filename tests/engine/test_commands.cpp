// System, output and format commands, run through the language.

#include "EvalHelper.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Vexmar;

namespace {

struct Case {
    std::string input;
    std::string expected; // result with strings quoted, or the error message
};

// Runs the inputs of each row in turn on one fresh evaluator; the last one's text counts.
void checkSequences(const std::vector<std::pair<std::vector<const char*>, std::string>>& rows)
{
    // Each row gets a fresh Session, so labels, functions and formats set by one row cannot leak
    // into the next. The inputs before the last only build up state, and only the last one's text
    // is compared. Streaming inputs.back() into the failure names the row that failed.
    for (const auto& [inputs, expected] : rows) {
        vxtest::Session s;
        std::string last;
        for (const char* in : inputs)
            last = s.run(in);
        EXPECT_EQ(last, expected) << inputs.back();
    }
}

// Binary mode returns the bytes exactly as the recorder scripts wrote them, with no newline
// translation.
std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void writeFile(const std::string& path, const std::string& text, mode_t mode = 0644)
{
    // The temporary ofstream is destroyed at the end of this statement, which flushes and closes
    // the file. chmod therefore acts on the finished file, and 0755 is what lets the recorder
    // scripts run.
    std::ofstream(path, std::ios::binary) << text;
    chmod(path.c_str(), mode);
}

// Each row checks two things: the value the input returns, with strings quoted, and the text
// handed to the callback, unquoted. For example, PrintLn() prints "\n" and returns 0, and a
// message such as ClearAll prints and returns its bare text.
TEST(OutputCommands, PrintSendsTextWithoutQuotesAndReturnsTheValue)
{
    struct Row {
        const char* input;
        const char* printed;
        const char* result;
    } rows[] = {
        {"Print(\"a\")", "a", "\"a\""},
        {"Print({1, \"a\"})", "{1, a}", "{1, \"a\"}"},
        {"Print(1.5)", "1.5", "1.5"},
        {"PrintLn(\"a\")", "a\n", "\"a\""},
        {"PrintLn()", "\n", "0"},
        {"Print(\"x\"); PrintLn(); Print({})", "x\n{}", "{}"},
        {"SetHexFormat(); PrintLn(255)", "0xff\n", "0xff"},
        {"Print(ClearAll())", "ClearAll", "ClearAll"},
    };
    for (const Row& r : rows) {
        // A new session and recorder per row, so cb.printed holds only this row's output.
        vxtest::Session s;
        vxtest::RecordingCallback cb;
        // Printing goes to the callback alone; the next test shows that without one, the value is
        // still returned.
        s.ev.callback = &cb;
        EXPECT_EQ(s.run(r.input), r.result) << r.input;
        EXPECT_EQ(cb.printed, r.printed) << r.input;
    }
}

TEST(OutputCommands, WithoutCallbackNothingIsPrinted)
{
    vxtest::Session s;
    EXPECT_EQ(s.run("Print(5)"), "5");
    EXPECT_EQ(s.run("PrintLn(\"a\")"), "\"a\"");
    EXPECT_EQ(s.run("PrintLn()"), "0");
}

// Each Set*Format call returns the format it replaces, and a fresh evaluator starts at "%.12g".
// For example, SetHexFormat() followed by SetStdFormat() returns "0x%x", the hex format that the
// second call replaced.
TEST(FormatCommands, EachReturnsTheFormatItReplaces)
{
    checkSequences({
        {{"SetHexFormat()"}, "\"%.12g\""},
        {{"SetHexFormat()", "SetStdFormat()"}, "\"0x%x\""},
        {{"SetSciFormat()", "SetBinFormat()"}, "\"%.12e\""},
        {{"SetBinFormat()", "SetNumFormat(\"%.3f\")"}, "\"0b%b\""},
        {{"SetNumFormat(\"%.3f\")", "SetStdFormat()"}, "\"%.3f\""},
        {{"SetStdFormat()"}, "\"%.12g\""},
    });
}

TEST(FormatCommands, FormatAppliesToEveryNumberShown)
{
    // In the SetNumFormat(5) rows, the format becomes the text "5", so every number afterwards
    // shows as "5". SetStdFormat() then reports "5" as the format it replaced.
    checkSequences({
        {{"SetHexFormat(); 255"}, "0xff"}, // the input that sets it already shows it
        {{"SetHexFormat()", "{1, 2}"}, "{0x1, 0x2}"},
        {{"SetBinFormat()", "5"}, "0b101"},
        {{"SetSciFormat()", "1"}, "1.000000000000e+000"},
        {{"SetNumFormat(\"%.3f\")", "2"}, "2.000"},
        {{"SetHexFormat()", "SetStdFormat()", "0.5"}, "0.5"},
        // The argument's text in the format in force: "5", which has no conversion.
        {{"SetNumFormat(5)", "7"}, "5"},
        {{"SetNumFormat(5)", "SetStdFormat()"}, "\"5\""},
        {{"SetHexFormat()", "(string)255"}, "\"0xff\""},
    });
}

TEST(FormatCommands, ClearAllResetsFormatLabelsAndFunctions)
{
    // ClearAll puts back the standard format and drops global labels and user functions. The last
    // row shows that it returns its own name as a message.
    checkSequences({
        {{"SetHexFormat()", "ClearAll()", "255"}, "255"},
        {{"SetSciFormat()", "ClearAll()", "SetStdFormat()"}, "\"%.12g\""},
        {{"x = 1", "ClearAll()", "x"}, "error: 'undefined symbol' \"x\" at pos 1"},
        {{"f(a) = a", "ClearAll()", "f(1)"}, "error: 'unknown function' \"f@1\" at pos 1"},
        {{"ClearAll()"}, "ClearAll"},
    });

    vxtest::Session s;
    s.runAll({"1", "2", "3"});
    // Three results were stored at indices 0, 1 and 2, so outIndex is 2.
    EXPECT_EQ(s.ev.outIndex, 2);
    EXPECT_EQ(s.run("ClearAll()"), "ClearAll");
    // ClearAll empties the result list; the next result goes to index 0, so outl holds only {7}.
    EXPECT_EQ(s.ev.outIndex, -1);
    EXPECT_EQ(s.run("7"), "7");
    EXPECT_EQ(s.ev.outIndex, 0);
    EXPECT_EQ(s.run("outl"), "{7}");
}

TEST(FormatCommands, Sprintf)
{
    // A list argument supplies one item per conversion, and extra items are ignored ("abc"). An
    // unsupported %d is copied with "(format error)" and takes no item, so the following %i still
    // gets 1. Three conversions over two items give OUT OF RANGE.
    checkSequences({
        {{"Sprintf(\"%i-%i\", {1, 2})"}, "\"1-2\""},
        {{"Sprintf(\"%f\", 3)"}, "\"3.000000\""},
        {{"Sprintf(\"%s|%5.1f\", {\"ab\", 2})"}, "\"ab|  2.0\""},
        {{"Sprintf(\"%s\", {{1, \"a\"}})"}, "\"{1, a}\""},
        {{"Sprintf(\"abc\", {1, 2})"}, "\"abc\""},
        {{"Sprintf(\"%d %i\", {1, 2})"}, "\"%d(format error) 1\""},
        {{"Sprintf(5, 1)"}, "\"5\""}, // the format is the text of the argument
        {{"Sprintf(\"%i %i %i\", {1, 2})"}, "error: 'OUT OF RANGE' in function \"Sprintf\" at pos 1"},
        {{"Sprintf(\"%f\", \"a\")"}, "error: 'TYPE MISMATCH' in function \"Sprintf\" at pos 1"},
        // Only "s" uses the number format; the number format itself stays as it was.
        {{"SetHexFormat()", "Sprintf(\"%s %g\", {255, 255})"}, "\"0xff 255\""},
        {{"Sprintf(\"%x\", 255)", "SetStdFormat()"}, "\"%.12g\""},
    });
}

// A text longer than a conversion shows: the width counts it only when it is wider, and
// the precision cuts it first.
TEST(FormatCommands, SprintfOfALongText)
{
    // s is 1050 'a's. Each conversion's output is cut to 1022 characters. For example, %1100s pads
    // with 1100 − 1050 = 50 blanks and then keeps 972 'a's. With precision 1040 the padding is 60,
    // leaving 962 'a's. The list {{s}} is 1052 characters wide, so it gets 48 blanks.
    vxtest::Session s;
    s.ev.globalLabels["s"] = DataObject(std::string(1050, 'a'), DataObject::STRING);
    const std::string a(1022, 'a'), blank(1022, ' ');
    const struct {
        const char* input;
        std::string text;
    } rows[] = {
        {"Sprintf(\"%s\", s)", a},
        {"Sprintf(\"%1049s\", s)", a},
        {"Sprintf(\"%1100s\", s)", blank.substr(0, 50) + a.substr(0, 972)},
        {"Sprintf(\"%1100s\", {{s}})", blank.substr(0, 48) + "{" + a.substr(0, 973)},
        {"Sprintf(\"%1100.1040s\", s)", blank.substr(0, 60) + a.substr(0, 962)},
        {"Sprintf(\"%1100.5s|\", s)", blank + "|"},
        {"Sprintf(\"%-1100s|\", s)", a + "|"},
        {"Sprintf(\"%3000s\", s)", blank},
        {"Sprintf(\"%99999999999999999999s\", s)", blank},
        {"Sprintf(\"%.3s|%.1030s\", {s, s})", "aaa|" + a.substr(0, 1022)},
        {"Sprintf(\"%s\", s + \"\\0b\")", a},
    };
    // The Session is shared across rows; s is set once and no row changes it.
    for (const auto& r : rows)
        EXPECT_EQ(s.run(r.input), '"' + r.text + '"') << r.input;
}

// l is 2^60 elements wide in 61 shared blocks: the commands that cut its text make only
// what they show.
TEST(SystemCommands, CommandsThatCutATextMakeOnlyTheirPart)
{
    vxtest::Session s;
    // Every pass builds {l, l} from the same previous value, giving 60 nested levels over 61
    // blocks.
    s.value("l = {\"1+\"}; for(i = 0; i < 60; i++; l = {l, l})");
    // 61 opening braces plus the 33 characters after them make the 94 characters taken by Sub.
    const std::string start = std::string(61, '{') + "1+}, {1+}}, {{1+}, {1+}}}, {{{1+}";
    EXPECT_EQ(s.run("Size(Sprintf(\"%s\", l))"), "1022");
    EXPECT_EQ(s.run("Sub(Sprintf(\"%s|%5.3s|%2000s\", {l, l, l}), 0, 94)"), '"' + start + '"');
    // The cap applies per conversion: 1022 + "|" + 5 + "|" + 1022 = 2051.
    EXPECT_EQ(s.run("Size(Sprintf(\"%s|%5.3s|%2000s\", {l, l, l}))"), "2051");
    EXPECT_EQ(s.run("Sprintf(\"%5.3s|\", {l})"), "\"  {{{|\"");
    const std::string error = s.run("Error(l)");
    // Error messages are capped at 254 characters. The 22-character "error: 'user defined' "
    // prefix plus the 94-character start gives the 116 compared.
    EXPECT_EQ(error.size(), 254u);
    EXPECT_EQ(error.substr(0, 116), "error: 'user defined' " + start);
    // A list is not opened as a path, so Load reports 1, as Load({longest}) does further down.
    EXPECT_EQ(s.run("Load(l)"), "1");
    // The parse stops at the first error, and the message shows the text's beginning alone.
    const std::string failed = "Eval(\"" + std::string(21, '{') + "...::error: 'primary expression' expected at pos 64 \"LIST@0\"";
    EXPECT_EQ(s.run("Eval(l)"), failed);
    EXPECT_EQ(s.run("Eval(Sprintf(\"%s\", {l}))"), failed);
}

// The recursion limit is static and shared by every evaluator in the process. Both SetUp and
// TearDown put it back to 150, so no test starts or ends with a limit left by another.
class RecursionLimit : public ::testing::Test {
protected:
    void SetUp() override { CRPNStackEval::SetRecursionLimit(150); }
    void TearDown() override { CRPNStackEval::SetRecursionLimit(150); }
};

// The argument is cut toward zero: 200.9 gives 200 and −2.9 gives −2. 3e9 does not fit in 32 bits
// and lands at INT32_MIN. A string is rejected and leaves 150 in force. Every accepted call
// returns the previous limit, 150.
TEST_F(RecursionLimit, SetRecursionLimitTruncatesAndReturnsThePreviousLimit)
{
    struct Row {
        const char* input;
        const char* result;
        int limit; // the limit in force afterwards
    } rows[] = {
        {"SetRecursionLimit(200.9)", "150", 200},
        {"SetRecursionLimit(-2.9)", "150", -2},
        {"SetRecursionLimit(0)", "150", 0},
        {"SetRecursionLimit(3e9)", "150", INT32_MIN},
        {"SetRecursionLimit(\"a\")", "error: 'TYPE MISMATCH' in function \"SetRecursionLimit\" at pos 1", 150},
    };
    for (const Row& r : rows) {
        vxtest::Session s;
        EXPECT_EQ(s.run(r.input), r.result) << r.input;
        // Restored from here: a limit below 1 stops every evaluation, this one included.
        EXPECT_EQ(CRPNStackEval::SetRecursionLimit(150), r.limit) << r.input;
    }
    vxtest::Session s;
    // The second call in the same input returns the 160 set by the first, and leaves 150 in force
    // again.
    EXPECT_EQ(s.run("SetRecursionLimit(160); SetRecursionLimit(150)"), "160");
}

TEST_F(RecursionLimit, NewLimitHoldsForLaterEvaluationsAndSurvivesClearAll)
{
    vxtest::Session s;
    // A limit of 1 admits no nested level, so the Eval at position 23 is refused.
    EXPECT_EQ(s.run("SetRecursionLimit(1); Eval(\"1\")"), "error: 'RECURSION LIMIT REACHED' in function \"Eval\" at pos 23");
    EXPECT_EQ(s.run("ClearAll()"), "ClearAll");
    // ClearAll leaves the static limit untouched.
    EXPECT_EQ(CRPNStackEval::recursion_limit, 1);
    // Limit 2 admits the one level that Eval needs.
    EXPECT_EQ(s.run("SetRecursionLimit(2); Eval(\"1\")"), "1");
}

TEST(ScriptCommands, Eval)
{
    // A number argument is evaluated as its text. Errors come back prefixed with the call and its
    // argument, Eval("...")::. Labels and functions defined inside Eval stay in the session.
    checkSequences({
        {{"Eval(\"1 + 2\")"}, "3"},
        {{"Eval(\"\\\"a\\\"\")"}, "\"a\""},
        {{"Eval(5)"}, "5"},
        {{"x = 4", "Eval(\"x * 2\")"}, "8"},
        {{"Eval(\"y = 3\")", "y"}, "3"},
        {{"Eval(\"f(a) = a\")"}, "function defined"},
        {{"Eval(\"1 +\")"}, "Eval(\"1 +\")::error: 'primary expression' expected at pos -1 \"END\""},
        {{"Eval(\"z\")"}, "Eval(\"z\")::error: 'undefined symbol' \"z\" at pos 1"},
    });

    // A nested evaluation stores nothing in the result list.
    vxtest::Session s;
    EXPECT_EQ(s.run("Eval(\"7\"); Eval(\"8\")"), "8");
    // Only the outer input's result is stored, so outIndex stays 0.
    EXPECT_EQ(s.ev.outIndex, 0);
    EXPECT_EQ(s.run("outl"), "{8}");
    s.run("x = 8");

    // The text of a value reaches the parser in pieces; the parser reads any stretch of
    // blanks after "(" (a cast's name or not) and long texts whole.
    const std::string blanks(100000, ' ');
    s.run("s8 = 3");
    EXPECT_EQ(s.run("Eval({\"(" + blanks + "x)\", \"(" + blanks + "2)\", \"(s8" + blanks + "+ 1)\", \"(s8" + blanks +
                    ")-1\"})"),
              "{8, 2, 4, -1}");
    // A list argument is evaluated item by item and gives a list of the results. A list of 200000
    // numbers therefore evaluates to a list equal to itself.
    EXPECT_EQ(s.run("t = Table(200000, '#'); Eval(t) == t"), "1");
    EXPECT_EQ(s.run("Eval({\"x = 5\", \"\\\"a\\\"\", {}})"), "{5, \"a\", {}}");
}

class TempDir : public ::testing::Test {
protected:
    std::string dir;
    // mkdtemp replaces the XXXXXX in place, so the template must be a writable array. Each test
    // gets its own directory, and TearDown removes the whole tree.
    void SetUp() override
    {
        char tmpl[] = "/tmp/vxcmdXXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

using ScriptFiles = TempDir;

// Load returns 0 after running the file and 1 when it cannot open it. Errors raised while the
// script runs come back prefixed with Load("path")::.
TEST_F(ScriptFiles, LoadRunsTheScriptAndReturnsZeroOrOneWhenNotOpened)
{
    writeFile(dir + "/ok.vx", "z = 41;\nz + 1\n");
    writeFile(dir + "/bad.vx", "w = 1;\nz +\n");
    writeFile(dir + "/fail.vx", "Error(\"stop\")");

    vxtest::Session s;
    s.ev.globalLabels["ok"] = DataObject(dir + "/ok.vx", DataObject::STRING);
    s.ev.globalLabels["bad"] = DataObject(dir + "/bad.vx", DataObject::STRING);
    s.ev.globalLabels["fail"] = DataObject(dir + "/fail.vx", DataObject::STRING);
    s.ev.globalLabels["missing"] = DataObject(dir + "/missing.vx", DataObject::STRING);
    // A zero byte would cut the path to an existing file; such a path names no file.
    s.ev.globalLabels["cut"] = DataObject(dir + "/ok.vx" + std::string(1, '\0') + "x", DataObject::STRING);

    EXPECT_EQ(s.run("Load(missing)"), "1");
    EXPECT_EQ(s.run("Load(cut)"), "1");
    // z is still undefined here, which confirms that neither refused path ran anything.
    EXPECT_EQ(s.run("z"), "error: 'undefined symbol' \"z\" at pos 1");
    EXPECT_EQ(s.run("Load(ok)"), "0");
    EXPECT_EQ(s.run("z"), "41");
    EXPECT_EQ(s.run("Load(fail)"), "Load(\"" + dir + "/fail.vx\")::error: 'user defined' stop");
    // Parsed whole before it runs: nothing of a script with a syntax error happens.
    EXPECT_EQ(s.run("Load(bad)"), "Load(\"" + dir + "/bad.vx\")::error: 'primary expression' expected at pos -1 \"END\"");
    // w = 1 is the first statement of bad.vx, and it did not run.
    EXPECT_EQ(s.run("w"), "error: 'undefined symbol' \"w\" at pos 1");

    // The system opens paths up to 4095 bytes long.
    const auto longPath = [&](size_t length) {
        const std::string head = dir + "/", tail = "ok.vx";
        // Each "./" is two bytes and leaves the path naming the same file. An odd remainder is
        // filled with one more '/'. For example, with a 16-character dir, head is 17 and tail is
        // 5, so 4095 − 22 = 4073 gives 2036 steps plus one '/'.
        const size_t steps = (length - head.size() - tail.size()) / 2;
        return head + vxtest::repeat("./", steps) + std::string((length - head.size() - tail.size()) % 2, '/') + tail;
    };
    s.ev.globalLabels["longest"] = DataObject(longPath(4095), DataObject::STRING);
    s.ev.globalLabels["tooLong"] = DataObject(longPath(4096), DataObject::STRING);
    EXPECT_EQ(s.run("Size(longest)"), "4095");
    EXPECT_EQ(s.run("Load(longest)"), "0");
    // One byte more than 4095 cannot be opened, so Load reports 1.
    EXPECT_EQ(s.run("Load(tooLong)"), "1");
    EXPECT_EQ(s.run("Load({longest})"), "1");
}

TEST(SystemCommands, ErrorVersionAndTicks)
{
    // Inside a user function, the error gains the caller's prefix f@1::, where @1 is the argument
    // count. Version() does not depend on the number format. GetTicks takes no argument, so
    // GetTicks@1 is unknown.
    checkSequences({
        {{"Error(\"stop\")"}, "error: 'user defined' stop"},
        {{"Error(5)"}, "error: 'user defined' 5"},
        {{"Error({1, \"a\"})"}, "error: 'user defined' {1, a}"},
        {{"f(x) = Error(x)", "f(\"boom\")"}, "f@1::error: 'user defined' boom"},
        {{"Version()"}, "\"Vexmar (1.0.0.0 - Dec 14 2026)\""},
        {{"SetHexFormat()", "x = 1", "Version()"}, "\"Vexmar (1.0.0.0 - Dec 14 2026)\""},
        {{"t = GetTicks(); t >= 0 && t <= 4294967295 && t == floor(t)"}, "1"},
        {{"GetTicks(1)"}, "error: 'unknown function' \"GetTicks@1\" at pos 1"},
    });

    vxtest::Session s;
    const std::string message = s.run("Error(\"" + std::string(300, 'x') + "\")");
    // The same 254-character cap applies to a user message passed as a string.
    EXPECT_EQ(message.size(), 254u);
    EXPECT_EQ(message.substr(0, 30), "error: 'user defined' xxxxxxxx");
}

TEST(SystemCommands, BeepReturnsZeroAndTakesTheDuration)
{
    vxtest::Session s;
    // Beep blocks for at least its duration, even for frequency 0 or a negative frequency.
    for (const char* input : {"Beep(0, 50)", "Beep(440, 50)", "Beep(-1, 50)"}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(s.run(input), "0") << input;
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(50)) << input;
    }
    EXPECT_EQ(s.run("Beep(440, 0)"), "0");
    EXPECT_EQ(s.run("Beep(\"a\", 1)"), "error: 'TYPE MISMATCH' in function \"Beep\" at pos 1");
}

// Exec with stand-ins: an xdg-open first on PATH and programs that record their arguments.
class Exec : public TempDir {
protected:
    std::string oldPath;
    std::string oldCwd;
    vxtest::Session s;

    // The test works inside its temp dir, so bare names and relative paths resolve there. The
    // dir's bin is put first on PATH, so the recording xdg-open and vxtest-onpath are found before
    // any others. The old PATH and working directory are saved for TearDown.
    void SetUp() override
    {
        TempDir::SetUp();
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        oldCwd = cwd;
        ASSERT_EQ(chdir(dir.c_str()), 0);
        mkdir((dir + "/bin").c_str(), 0755);
        mkdir((dir + "/sub").c_str(), 0755);
        writeRecorder(dir + "/bin/xdg-open", dir + "/opened");
        writeRecorder(dir + "/prog", dir + "/prog.args");
        writeRecorder(dir + "/bin/vxtest-onpath", dir + "/onpath.args");
        const char* path = std::getenv("PATH");
        // getenv returns null when PATH is unset, and that case is restored as an empty PATH.
        oldPath = path ? path : "";
        setenv("PATH", (dir + "/bin:" + oldPath).c_str(), 1);
    }
    void TearDown() override
    {
        setenv("PATH", oldPath.c_str(), 1);
        // Returning to the old working directory before the dir is removed keeps later tests out
        // of a deleted directory.
        EXPECT_EQ(chdir(oldCwd.c_str()), 0);
        TempDir::TearDown();
    }

    // A script that writes its arguments one per line, then whether fd 200 is open, and
    // renames the record into place so that a reader never sees half of it.
    static void writeRecorder(const std::string& path, const std::string& record)
    {
        // The record path sits inside single quotes in the script. The mkdtemp directory contains
        // none.
        writeFile(path,
                  "#!/bin/sh\n"
                  "{ for a in \"$@\"; do printf '%s\\n' \"$a\"; done;\n"
                  "  if [ -e /dev/fd/200 ]; then echo fd200; fi; } > '" + record + ".tmp'\n"
                  "mv '" + record + ".tmp' '" + record + "'\n",
                  0755);
    }

    // The record of a started child, waited for with a bounded poll.
    static std::string awaitRecord(const std::string& path)
    {
        // Up to 1000 polls of 5 ms each, about five seconds. If no record appears, "<no record>"
        // is returned, so the check fails with a readable value instead of waiting forever.
        for (int i = 0; i < 1000 && access(path.c_str(), F_OK) != 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (access(path.c_str(), F_OK) != 0)
            return "<no record>";
        return readFile(path);
    }

    std::string exec(const std::string& file)
    {
        // Passing the name through a label means quotes, semicolons and backslashes reach Exec
        // exactly as written, with no escaping in the language's syntax.
        s.ev.globalLabels["f"] = DataObject(file, DataObject::STRING);
        return s.run("Exec(f)");
    }
    std::string exec(const std::string& file, const std::string& parameters)
    {
        s.ev.globalLabels["f"] = DataObject(file, DataObject::STRING);
        s.ev.globalLabels["p"] = DataObject(parameters, DataObject::STRING);
        return s.run("Exec(f, p)");
    }
};

TEST_F(Exec, DocumentNameReachesTheOpenerAsOneArgumentAndNothingElseRuns)
{
    // The name is full of shell syntax. The opener receives it as one unchanged argument, and none
    // of the touch commands leaves a file behind.
    const std::string name = "doc; touch pwned2 \"q\" 'r' $(touch pwned) `touch pwned3`.txt";
    writeFile(name, "text");
    EXPECT_EQ(exec(name), "0");
    EXPECT_EQ(awaitRecord(dir + "/opened"), name + "\n");
    for (const char* trace : {"pwned", "pwned2", "pwned3"})
        EXPECT_NE(access(trace, F_OK), 0) << trace;
}

// Anything that is not a program goes to the opener, and the parameters are not passed on
// ("ignored" never appears). A name starting with "-" arrives as "./-n", so it cannot be read as
// an option.
TEST_F(Exec, FoldersUrlsAndOptionLikeNamesGoToTheOpener)
{
    struct Row {
        std::string file;
        std::string received;
    } rows[] = {
        {"sub", "sub\n"},
        {dir + "/sub", dir + "/sub\n"},
        {"https://example.invalid/a b?c=\"d\"", "https://example.invalid/a b?c=\"d\"\n"},
        {"mailto:someone@example.invalid", "mailto:someone@example.invalid\n"},
        {"-n", "./-n\n"},
    };
    writeFile("-n", "");
    for (const Row& r : rows) {
        // Removing the last record makes awaitRecord wait for this row's record.
        unlink((dir + "/opened").c_str());
        EXPECT_EQ(exec(r.file, "ignored"), "0") << r.file;
        EXPECT_EQ(awaitRecord(dir + "/opened"), r.received) << r.file;
    }
}

TEST_F(Exec, ProgramsStartWithSplitParametersAndNoInheritedFiles)
{
    // A descriptor left open without close-on-exec must not reach the child.
    const int fd = open("/dev/null", O_RDONLY);
    ASSERT_GE(fd, 0);
    // fd 200 is made without close-on-exec. The record has no "fd200" line, which shows the child
    // did not get it.
    ASSERT_EQ(dup2(fd, 200), 200);
    close(fd);

    EXPECT_EQ(exec("./prog", "a  \"b c\" d\"e f\"g \"\" $(x) ;"), "0");
    // Parameters split at blanks. Double quotes group and are removed: d"e f"g becomes "de fg",
    // and "" becomes an empty argument. $(x) and ; pass through literally.
    EXPECT_EQ(awaitRecord(dir + "/prog.args"), "a\nb c\nde fg\n\n$(x)\n;\n");
    close(200);

    // Found in the current directory by its bare name, or else on PATH.
    unlink((dir + "/prog.args").c_str());
    // Without "./", prog is still found in the current directory; vxtest-onpath is found through
    // PATH.
    EXPECT_EQ(exec("prog", "y"), "0");
    EXPECT_EQ(awaitRecord(dir + "/prog.args"), "y\n");
    EXPECT_EQ(exec("vxtest-onpath", "x"), "0");
    EXPECT_EQ(awaitRecord(dir + "/onpath.args"), "x\n");
}

TEST_F(Exec, FailuresReturnOne)
{
    writeFile("doc", "text");
    writeFile("garbage", "not a program\n", 0755); // executable, but cannot start
    // Each failure returns 1 and starts nothing, as the two missing records at the end confirm.
    // The cases are: a missing file, an empty name, a file that cannot run, and a zero byte in the
    // name or the parameters.
    EXPECT_EQ(exec("no-such-file"), "1");
    EXPECT_EQ(exec("no-such-file", "x"), "1");
    EXPECT_EQ(exec(""), "1");
    EXPECT_EQ(exec("./garbage"), "1");
    EXPECT_EQ(exec(std::string("doc\0x", 5)), "1");
    EXPECT_EQ(exec("./prog", std::string("a\0b", 3)), "1");
    EXPECT_EQ(access((dir + "/prog.args").c_str(), F_OK), -1);
    EXPECT_EQ(access((dir + "/opened").c_str(), F_OK), -1);
}

TEST_F(Exec, NumberArgumentIsItsText)
{
    writeFile("42", "");
    // The number 42 becomes the name "42". A file by that name exists, so it is opened as a
    // document.
    EXPECT_EQ(s.run("Exec(42)"), "0");
    EXPECT_EQ(awaitRecord(dir + "/opened"), "42\n");
}

} // namespace
