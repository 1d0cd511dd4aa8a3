// Runs the real vxc binary with argv, standard input and files in a fresh working directory,
// and compares its standard output, standard error and exit code exactly.

#include "RunVxc.h"
#include "version.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using namespace std::string_literals;
using vxctest::Case;
using vxctest::Feed;
using vxctest::File;
using vxctest::Outcome;
using vxctest::runVxc;

// The program's fixed texts, written once.
const std::string TITLE = "\n"s + Vexmar::version::title_str + " console " + Vexmar::version::version_str + " - " +
                          Vexmar::version::copyright_str;
const std::string BANNER = TITLE + " \nCR to quit!\n\n";
const std::string USAGE = TITLE +
                          "\n\nUsage:\n"
                          "1) vxc \t\t\tstarts interactive console\n"
                          "2) vxc /e:\"<expr>\" \tevaluates <expr>, e.g. vxc /e:\"3+4\"\n"
                          "3) vxc <file> [<ARGV[0]> ... <ARGV[n-1]>] \truns VEXMAR script <file>\n\n";

// n copies of s in a row.
std::string repeat(const std::string& s, int n)
{
    std::string r;
    for (int i = 0; i < n; ++i)
        r += s;
    return r;
}

class Vxc : public testing::TestWithParam<Case> {};

TEST_P(Vxc, OutputErrorsAndExitCode)
{
    const Case& c = GetParam();
    if (c.memoryLimitKb > 0 && !CAN_LIMIT_MEMORY)
        GTEST_SKIP() << "an address-space limit does not mix with AddressSanitizer";
    const Outcome got = runVxc(c);
    EXPECT_EQ(got.out, c.out);
    EXPECT_EQ(got.err, c.err);
    EXPECT_EQ(got.code, c.code);
}

std::string caseName(const testing::TestParamInfo<Case>& info)
{
    return info.param.name;
}

const Case usageCases[] = {
    {"DashH", {"-h"}, "1\n", {}, USAGE, "", 1},
    {"SlashQuestion", {"/?"}, "", {}, USAGE, "", 1},
    {"EvalWithFurtherArgument", {"/e:3+4", "x"}, "", {}, USAGE, "", 1},
    {"EmptyEvalWithFurtherArgument", {"/e:", "1"}, "", {}, USAGE, "", 1},
    // Behind another argument the help options are script paths.
    {"SlashQuestionThenArgument", {"/?", "x"}, "", {}, "VXC.EXE error:\ncould not open file </?>\n", "", 1},
    {"DashHThenArgument", {"-h", "x"}, "", {}, "VXC.EXE error:\ncould not open file <-h>\n", "", 1},
    {"EvalPrefixWithoutColonIsAPath", {"/e"}, "", {}, "VXC.EXE error:\ncould not open file </e>\n", "", 1},
};
INSTANTIATE_TEST_SUITE_P(Usage, Vxc, testing::ValuesIn(usageCases), caseName);

const Case oneShotCases[] = {
    {"Number", {"/e:2**10"}, "", {}, "1024\n", "", 0},
    {"StringInQuotes", {"/e:\"ab\" + \"c\""}, "", {}, "\"abc\"\n", "", 0},
    {"List", {"/e:{1, \"x\", {}}"}, "", {}, "{1, \"x\", {}}\n", "", 0},
    {"MessageAlone", {"/e:f(x) = x * x"}, "", {}, "function defined\n", "", 0},
    {"PrintBeforeResult", {"/e:Print(\"hi \"); PrintLn(1); 7"}, "", {}, "hi 1\n7\n", "", 0},
    {"NoBannerNoAutoload", {"/e:1"}, "", {{"autoload.vx", "PrintLn(\"auto\")"}}, "1\n", "", 0},
    {"ErrorInEvaluation", {"/e:1/0"}, "", {}, "", "Eval(\"1/0\")::error: 'SINGULARITY' in function \"/\" at pos 2\n", 2},
    {"SyntaxError", {"/e:(1"}, "", {}, "", "Eval(\"(1\")::error: 'right parenthesis expected' at pos -1\n", 2},
    {"EmptyExpression", {"/e:"}, "", {}, "", "Eval(\"\")::error: 'primary expression' expected at pos -1 \"END\"\n", 2},
    {"UserError", {"/e:Error(\"boom\")"}, "", {}, "", "Eval(\"Error(\"boom\")\")::error: 'user defined' boom\n", 2},
    {"PrintedTextStaysBeforeError",
     {"/e:PrintLn(1); 1/0"},
     "",
     {},
     "1\n",
     "Eval(\"PrintLn(1); 1/0\")::error: 'SINGULARITY' in function \"/\" at pos 14\n",
     2},
    // Each level holds the one below twice: the labels are freed at exit.
    {"SharedPartsFreedAtExit", {"/e:l = {1}; for(i = 0; i < 100000; i++; l = {l, l}); 7"}, "", {}, "7\n", "", 0},
};
INSTANTIATE_TEST_SUITE_P(OneShot, Vxc, testing::ValuesIn(oneShotCases), caseName);

const char* const argvScript = "PrintLn(ARGV); PrintLn(Size(ARGV)); PrintLn(outl[0] == ARGV); outl";

const Case scriptCases[] = {
    {"ArgvKeepsQuotesAndBackslashes",
     {"s.vx", "a\"b", "c\\d", "\\", "\"", "x\\n", "", "{1, 2}", "\\\"", "e\\"},
     "",
     {{"s.vx", argvScript}},
     "{s.vx, a\"b, c\\d, \\, \", x\\n, , {1, 2}, \\\", e\\}\n10\n1\n",
     "",
     0},
    {"ArgvPathAsTyped", {"sub/../sub/s.vx"}, "", {{"sub/s.vx", argvScript}}, "{sub/../sub/s.vx}\n1\n1\n", "", 0},
    {"FinalValueNotShown", {"s.vx"}, "", {{"s.vx", "1 + 2"}}, "", "", 0},
    {"PrintWithoutLineEnd",
     {"s.vx"},
     "",
     {{"s.vx", "Print(\"a\"); Print(1);\nPrintLn();\nPrintLn({1, \"b\"})"}},
     "a1\n{1, b}\n",
     "",
     0},
    {"NoBannerNoAutoload", {"s.vx"}, "", {{"autoload.vx", "PrintLn(\"auto\")"}, {"s.vx", "PrintLn(2)"}}, "2\n", "", 0},
    {"MissingScript", {"nope.vx", "a"}, "", {}, "VXC.EXE error:\ncould not open file <nope.vx>\n", "", 1},
    {"DirectoryAsScript", {"dir"}, "", {{"dir/", ""}}, "VXC.EXE error:\ncould not open file <dir>\n", "", 1},
    {"ErrorKeepsPrintedText",
     {"e.vx"},
     "",
     {{"e.vx", "PrintLn(\"before\");\nx = 1/0;\nPrintLn(\"after\")"}},
     "before\n",
     "VXC.EXE error:\nLoad(\"e.vx\")::error: 'SINGULARITY' in function \"/\" at pos 25\n",
     2},
    {"ErrorInsideFunction",
     {"f.vx"},
     "",
     {{"f.vx", "f(x) = x + y;\nf(1)"}},
     "",
     "VXC.EXE error:\nLoad(\"f.vx\")::f@1::error: 'undefined symbol' \"y\" at pos 12\n",
     2},
    // The whole file is parsed before any of it runs.
    {"SyntaxErrorRunsNothing",
     {"e.vx"},
     "",
     {{"e.vx", "PrintLn(1);\n(2"}},
     "",
     "VXC.EXE error:\nLoad(\"e.vx\")::error: 'right parenthesis expected' at pos -1\n",
     2},
};
INSTANTIATE_TEST_SUITE_P(Script, Vxc, testing::ValuesIn(scriptCases), caseName);

// Scripts that are not regular files: a pipe is read to its end; a FIFO nobody writes to
// would keep the program waiting for nobody, so it cannot be opened.
const Case scriptSourceCases[] = {
    {"StandardInputPipe", {"/dev/stdin", "a"}, "PrintLn(ARGV); PrintLn(6 * 7)", {}, "{/dev/stdin, a}\n42\n", "", 0,
     Feed::Pipe},
    {"ProcessSubstitution", {"/dev/fd/3"}, "PrintLn(1 + 1)", {}, "2\n", "", 0, Feed::PipeAsFd3},
    {"StandardInputFile", {"/dev/stdin"}, "PrintLn(3)", {}, "3\n", "", 0},
    {"EmptyPipe",
     {"/dev/stdin"},
     "",
     {},
     "",
     "VXC.EXE error:\nLoad(\"/dev/stdin\")::error: 'primary expression' expected at pos -1 \"END\"\n",
     2,
     Feed::Pipe},
    {"FifoWithoutWriter", {"f"}, "", {{"f|", ""}}, "VXC.EXE error:\ncould not open file <f>\n", "", 1},
    {"FifoWithoutWriterInScript",
     {"s.vx"},
     "",
     {{"f|", ""}, {"s.vx", "PrintLn(Load(\"f\")); PrintLn(ReadData(\"f\")); PrintLn(LinePos(\"f\", 1))"}},
     "1\n{}\n{-1, -1}\n",
     "",
     0},
};
INSTANTIATE_TEST_SUITE_P(ScriptSource, Vxc, testing::ValuesIn(scriptSourceCases), caseName);

// 700 terms of "1+", longer than the 1023 characters a line buffer would hold.
std::string longSum()
{
    std::string s = "1";
    for (int i = 1; i < 700; ++i)
        s += "+1";
    return s;
}

const Case interactiveCases[] = {
    {"EmptyInput", {}, "", {}, BANNER + "> ", "", 0},
    {"BlankLineEnds", {}, "\n1\n", {}, BANNER + "> ", "", 0},
    {"ResultsNumbered",
     {},
     "1+2\n\"ab\"\n{1, \"x\"}\n",
     {},
     BANNER + "> \t\t\toutl[0] = 3\n> \t\t\toutl[1] = \"ab\"\n> \t\t\toutl[2] = {1, \"x\"}\n> ",
     "",
     0},
    {"OutAndOutlReadable",
     {},
     "6*7\nout + 1\noutl[0]\n",
     {},
     BANNER + "> \t\t\toutl[0] = 42\n> \t\t\toutl[1] = 43\n> \t\t\toutl[2] = 42\n> ",
     "",
     0},
    {"EndOfInputWithoutLineEnd", {}, "4*5", {}, BANNER + "> \t\t\toutl[0] = 20\n> ", "", 0},
    {"AutoloadValueIsResultZero",
     {},
     "a * 2\n",
     {{"autoload.vx", "a = 5"}},
     BANNER + "> \t\t\toutl[1] = 10\n> ",
     "",
     0},
    {"AutoloadPrintsAndDefines",
     {},
     "f(2)\n",
     {{"autoload.vx", "PrintLn(\"ready\"); f(x) = x + 1"}},
     BANNER + "ready\n> \t\t\toutl[0] = 3\n> ",
     "",
     0},
    {"AutoloadErrorKeepsSession",
     {},
     "x\n",
     {{"autoload.vx", "x = 1;\n1/0"}},
     BANNER + "> \t\t\toutl[0] = 1\n> ",
     "Load(\"autoload.vx\")::error: 'SINGULARITY' in function \"/\" at pos 9\n",
     0},
    {"AutoloadDirectoryIgnored", {}, "1\n", {{"autoload.vx/", ""}}, BANNER + "> \t\t\toutl[0] = 1\n> ", "", 0},
    {"ErrorsKeepSession",
     {},
     "a = 2\n1+\na / 0\nq\n(2\na + 1\n",
     {},
     BANNER + "> \t\t\toutl[0] = 2\n> > > > > \t\t\toutl[1] = 3\n> ",
     "error: 'primary expression' expected at pos -1 \"END\"\n"
     "error: 'SINGULARITY' in function \"/\" at pos 3\n"
     "error: 'undefined symbol' \"q\" at pos 1\n"
     "error: 'right parenthesis expected' at pos -1\n",
     0},
    {"FunctionDefined",
     {},
     "f(x) = x * x\nf(3)\n",
     {},
     BANNER + "> \t\t\tfunction defined\n> \t\t\toutl[0] = 9\n> ",
     "",
     0},
    {"PrintBeforeResultLine",
     {},
     "Print(\"hi \"); PrintLn(1); 7\nPrint(\"a\")\n",
     {},
     BANNER + "> hi 1\n\t\t\toutl[0] = 7\n> a\t\t\toutl[1] = \"a\"\n> ",
     "",
     0},
    {"ClearAllRestartsNumbering",
     {},
     "1\n2\nClearAll()\n5\noutl\n",
     {},
     BANNER + "> \t\t\toutl[0] = 1\n> \t\t\toutl[1] = 2\n> \t\t\tClearAll\n> \t\t\toutl[0] = 5\n> \t\t\toutl[1] = {5}\n> ",
     "",
     0},
    {"SharedPartsFreedByAssignment",
     {},
     "l = {1}; for(i = 0; i < 131072; i++; l = {l, l}); 1\nl = 0\nl\n",
     {},
     BANNER + "> \t\t\toutl[0] = 1\n> \t\t\toutl[1] = 0\n> \t\t\toutl[2] = 0\n> ",
     "",
     0},
    {"CrLfLines",
     {},
     "1+2\r\n\"a\"\r\n\r\n9\r\n",
     {},
     BANNER + "> \t\t\toutl[0] = 3\n> \t\t\toutl[1] = \"a\"\n> ",
     "",
     0},
    {"LongLineEvaluatedWhole", {}, longSum() + "\n2\n", {}, BANNER + "> \t\t\toutl[0] = 700\n> \t\t\toutl[1] = 2\n> ", "", 0},
    // A zero byte reaches the engine as it would from a script: kept inside a string literal.
    {"ZeroByteInString", {}, "\"a\0b\"\n1\n"s, {}, BANNER + "> \t\t\toutl[0] = \"a\0b\"\n> \t\t\toutl[1] = 1\n> "s, "", 0},
    // A top-level evaluation refused at its start is not an error of the language.
    {"EvaluatorCatchAll",
     {},
     "1\n",
     {{"autoload.vx", "SetRecursionLimit(0)"}},
     BANNER + "> > ",
     "unknown exception in evaluator occured\n",
     0},
};
INSTANTIATE_TEST_SUITE_P(Interactive, Vxc, testing::ValuesIn(interactiveCases), caseName);

// An 8 GB file of which only a few bytes are stored; the rest is a hole that reads as zeros.
const std::vector<File> sparseFile = {
    {"big", "ab\ncd"},
    {"big", "\x01\x02\x03\x04", 3000000000},
    {"big", "\x05", (uint64_t(8) << 30) - 1},
};

// Ranges and offsets touch only the bytes they name, so 256 MB of address space is plenty.
const Case largeFileCases[] = {
    {"RangeDeepInside", {"/e:ReadBinData(\"big\", 3e9 - 1, 3e9 + 5)"}, "", sparseFile, "{0, 1, 2, 3, 4, 0}\n", "", 0,
     Feed::StandardInput, nullptr, 262144},
    {"RangeToTheEnd", {"/e:Size(ReadBinData(\"big\", 2**32 - 5, -1))"}, "", sparseFile, "4\n", "", 0,
     Feed::StandardInput, nullptr, 262144},
    {"LinePosNearTheStart", {"/e:LinePos(\"big\", 4)"}, "", sparseFile, "{2, 1}\n", "", 0, Feed::StandardInput,
     nullptr, 262144},
    {"LinePosInTheHole", {"/e:LinePos(\"big\", 1e6)"}, "", sparseFile, "{2, 999997}\n", "", 0, Feed::StandardInput,
     nullptr, 262144},
};
INSTANTIATE_TEST_SUITE_P(LargeFile, Vxc, testing::ValuesIn(largeFileCases), caseName);

// A result whose text does not fit in 90 MB is stored all the same, and the line says so.
const Case unshownCases[] = {
    {"StoredResultTooLargeToShow",
     {},
     "Table(3e6, '#')\nSize(outl)\noutl[0][2999999]\n",
     {},
     BANNER + "> \t\t\toutl[0] = (stored, but could not be shown)\n> \t\t\toutl[1] = 1\n> \t\t\toutl[2] = 3000000\n> ",
     "",
     0,
     Feed::StandardInput,
     nullptr,
     92160},
};
INSTANTIATE_TEST_SUITE_P(Unshown, Vxc, testing::ValuesIn(unshownCases), caseName);

const std::string OUTPUT_LOST = "VXC.EXE error:\ncould not write standard output\n";

// Output that cannot be written, and input that cannot be read, fail the run.
const Case lostCases[] = {
    {"OneShotToFullDevice", {"/e:1+1"}, "", {}, "", OUTPUT_LOST, 2, Feed::StandardInput, "/dev/full"},
    {"InteractiveToFullDevice", {}, "1\n2\n", {}, "", OUTPUT_LOST, 2, Feed::StandardInput, "/dev/full"},
    {"ScriptPrintsToFullDevice", {"s.vx"}, "", {{"s.vx", "PrintLn(1)"}}, "", OUTPUT_LOST, 2, Feed::StandardInput,
     "/dev/full"},
    {"ScriptErrorToFullDevice",
     {"s.vx"},
     "",
     {{"s.vx", "PrintLn(1); 1/0"}},
     "",
     "VXC.EXE error:\nLoad(\"s.vx\")::error: 'SINGULARITY' in function \"/\" at pos 14\n" + OUTPUT_LOST,
     2,
     Feed::StandardInput,
     "/dev/full"},
    {"UsageToFullDevice", {"-h"}, "", {}, "", OUTPUT_LOST, 2, Feed::StandardInput, "/dev/full"},
    {"CannotOpenToFullDevice", {"nope.vx"}, "", {}, "", OUTPUT_LOST, 2, Feed::StandardInput, "/dev/full"},
    // Past the file size limit (1 block of 512 bytes) standard output fails like a full disk.
    {.name = "OneShotPastFileSizeLimit",
     .args = {"/e:Table(1200, 'Print(\"a\")')"},
     .out = std::string(512, 'a'),
     .err = OUTPUT_LOST,
     .code = 2,
     .fileSizeLimitBlocks = 1},
    {.name = "ScriptPastFileSizeLimit",
     .args = {"s.vx"},
     .files = {{"s.vx", "Table(1200, 'Print(\"a\")'); PrintLn(\"end\")"}},
     .out = std::string(512, 'a'),
     .err = OUTPUT_LOST,
     .code = 2,
     .fileSizeLimitBlocks = 1},
    {.name = "InteractivePastFileSizeLimit",
     .input = "Table(1200, 'Print(\"a\")')\n1\n",
     .out = (BANNER + "> " + std::string(1200, 'a')).substr(0, 512),
     .err = OUTPUT_LOST,
     .code = 2,
     .fileSizeLimitBlocks = 1},
    // What the engine flushed before writing through standard output counts as well.
    {.name = "FlushedBeforeWriteThroughPastFileSizeLimit",
     .args = {"s.vx"},
     .files = {{"s.vx", "Table(1200, 'Print(\"a\")'); WriteData(\"/dev/stdout\", {})"}},
     .out = std::string(512, 'a'),
     .err = OUTPUT_LOST,
     .code = 2,
     .fileSizeLimitBlocks = 1},
    // A reader that has gone ends the program as it ends any filter: by SIGPIPE, quietly.
    {.name = "ReaderOfStandardOutputGone",
     .args = {"/e:Table(1e5, '#')"},
     .err = "vxc 141\n",
     .code = 0,
     .shellLine = "{ \"$0\" \"$@\"; echo \"vxc $?\" >&2; } | true"},
    // Nothing to write, nothing lost.
    {"SilentScriptToFullDevice", {"s.vx"}, "", {{"s.vx", "x = 1"}}, "", "", 0, Feed::StandardInput, "/dev/full"},
    {"OneShotToNullDevice", {"/e:1+1"}, "", {}, "", "", 0, Feed::StandardInput, "/dev/null"},
    // A 1.5 GB line of zero bytes does not fit in 256 MB.
    {"LineBeyondMemory",
     {},
     "",
     {},
     BANNER + "> ",
     "VXC.EXE error:\ncould not read standard input\n",
     2,
     Feed::StandardInput,
     nullptr,
     262144,
     uint64_t(1500) << 20},
};
INSTANTIATE_TEST_SUITE_P(Lost, Vxc, testing::ValuesIn(lostCases), caseName);

// Writes past the file size limit return 1 and keep the old files; the program goes on.
const Case fileSizeLimitCases[] = {
    {"WritesPastTheLimit",
     {"/e:big = Table(2000, '#'); {WriteData(\"old.txt\", big), WriteBinData(\"old.bin\", big), "
      "WriteData(\"new.txt\", big), ReadData(\"old.txt\"), ReadBinData(\"old.bin\"), ReadData(\"new.txt\")}"},
     "",
     {{"old.txt", "old\n"}, {"old.bin", "old\n"}},
     "{1, 1, 1, {\"old\"}, {111, 108, 100, 10}, {}}\n",
     "",
     0,
     Feed::StandardInput,
     nullptr,
     0,
     0,
     2},
};
INSTANTIATE_TEST_SUITE_P(FileSizeLimit, Vxc, testing::ValuesIn(fileSizeLimitCases), caseName);

// A script that writes between two printed lines.
std::string between(const std::string& write)
{
    return "PrintLn(\"before\"); " + write + "; PrintLn(\"after\")";
}

// A name that reaches one of the program's own descriptors writes through it, after what was
// printed before: the file behind it is neither replaced nor cut, whatever the redirection.
const Case ownDescriptorCases[] = {
    {.name = "DevStdoutToFile",
     .args = {"s.vx"},
     .files = {{"s.vx", between("WriteData(\"/dev/stdout\", {\"x\"})")}},
     .out = "before\nx\nafter\n",
     .code = 0},
    {.name = "ProcSelfFdToFile",
     .args = {"s.vx"},
     .files = {{"s.vx", between("WriteBinData(\"/proc/self/fd/1\", {120, 10})")}},
     .out = "before\nx\nafter\n",
     .code = 0},
    {.name = "DevFdAppendedToLog",
     .args = {"s.vx"},
     .files = {{"s.vx", between("WriteData(\"/dev/fd/1\", {\"x\"})")}, {"log", "old\n"}},
     .out = "old\nbefore\nx\nafter\n",
     .code = 0,
     .shellLine = "\"$0\" \"$@\" >> log; s=$?; cat log; exit $s"},
    {.name = "LinkToDevStdoutThroughPipe",
     .args = {"s.vx"},
     .files = {{"s.vx", between("WriteData(\"link\", {\"x\"})")}},
     .out = "before\nx\nafter\n",
     .code = 0,
     .shellLine = "ln -s /dev/stdout link && \"$0\" \"$@\" | cat"},
    {.name = "DevStderrBesideStdout",
     .args = {"s.vx"},
     .files = {{"s.vx", between("WriteData(\"/dev/stderr\", {\"x\"})")}},
     .out = "before\nx\nafter\n",
     .code = 0,
     .shellLine = "\"$0\" \"$@\" > log 2>&1; s=$?; cat log; exit $s"},
    {.name = "InteractiveToFile",
     .input = "PrintLn(\"before\"); WriteData(\"/dev/stdout\", {\"x\"})\n2\n",
     .out = BANNER + "> before\nx\n\t\t\toutl[0] = 0\n> \t\t\toutl[1] = 2\n> ",
     .code = 0},
};
INSTANTIATE_TEST_SUITE_P(OwnDescriptors, Vxc, testing::ValuesIn(ownDescriptorCases), caseName);

// A pipe or FIFO whose reader leaves during a write fails that write (1), and the session
// goes on.
const Case readerGoneCases[] = {
    {.name = "FifoReaderLeaves",
     .input = "x = 5\nWriteData(\"p\", Table(1e6, '#'))\nx\n",
     .out = BANNER + "> \t\t\toutl[0] = 5\n> \t\t\toutl[1] = 1\n> \t\t\toutl[2] = 5\n> ",
     .code = 0,
     // The reader holds the FIFO open before vxc starts and leaves after 10 bytes.
     .shellLine = "mkfifo p && exec 3<>p && { head -c10 <&3 >/dev/null & } && exec 3<&- && exec \"$0\" \"$@\""},
    {.name = "DescriptorPipeReaderGone",
     .args = {"s.vx"},
     .files = {{"s.vx", "PrintLn(WriteBinData(\"/dev/fd/3\", Table(1e6, '#'))); PrintLn(\"on\")"}},
     .out = "1\non\n",
     .code = 0,
     .shellLine = "{ \"$0\" \"$@\" 3>&1 >&4 | true; } 4>&1"},
};
INSTANTIATE_TEST_SUITE_P(ReaderGone, Vxc, testing::ValuesIn(readerGoneCases), caseName);

// Standard output goes out before anything is written to standard error, in every mode: with
// both streams on one pipe, printed text and errors arrive in the order they were made.
const char* const BOTH_ON_ONE_PIPE = "{ \"$0\" \"$@\" 2>&1; echo \"exit $?\"; } | cat";

// The numbers from first to last, each followed by end.
std::string numbers(int first, int last, const std::string& end)
{
    std::string text;
    for (int i = first; i <= last; ++i)
        text += std::to_string(i) + end;
    return text;
}

const Case bothStreamsCases[] = {
    {.name = "OneShot",
     .args = {"/e:PrintLn(\"x\"); Print(\"y\"); Error(\"z\")"},
     .out = "x\nyEval(\"PrintLn(\"x\"); Print(\"y\"); Error(\"z\")\")::error: 'user defined' z\nexit 2\n",
     .shellLine = BOTH_ON_ONE_PIPE},
    {.name = "Script",
     .args = {"l.vx"},
     .files = {{"l.vx", "for(i=0;i<3000;i++; PrintLn(i)); Error(\"late\")"}},
     .out = numbers(0, 2999, "\n") + "VXC.EXE error:\nLoad(\"l.vx\")::error: 'user defined' late\nexit 2\n",
     .shellLine = BOTH_ON_ONE_PIPE},
    {.name = "StartUpScript",
     .files = {{"autoload.vx", "PrintLn(\"a\"); Error(\"auto\")"}},
     .out = BANNER + "a\nLoad(\"autoload.vx\")::error: 'user defined' auto\n> exit 0\n",
     .shellLine = BOTH_ON_ONE_PIPE},
    {.name = "Interactive",
     .input = "Print(\"p\"); Error(\"e\")\nPrint(\"q\"); (1\n",
     .out = BANNER + "> perror: 'user defined' e\n> error: 'right parenthesis expected' at pos -1\n> exit 0\n",
     .shellLine = BOTH_ON_ONE_PIPE},
};
INSTANTIATE_TEST_SUITE_P(BothStreamsOnOnePipe, Vxc, testing::ValuesIn(bothStreamsCases), caseName);

// Standard output a pipe that another program made non-blocking: everything arrives, as through
// a blocking pipe, whether the console writes it or the engine writes through the descriptor.
const std::string ONE_TO_100000 = numbers(1, 100000, "\n");

const Case nonBlockingCases[] = {
    {.name = "OneShotWritesThrough",
     .args = {"/e:WriteData(\"/dev/stdout\", Table(1e5, '#'))"},
     .out = ONE_TO_100000 + "0\n",
     .nonBlockingPipe = true},
    {.name = "ScriptWritesThrough",
     .args = {"s.vx"},
     .files = {{"s.vx", between("WriteData(\"/dev/fd/1\", Table(1e5, '#'))")}},
     .out = "before\n" + ONE_TO_100000 + "after\n",
     .nonBlockingPipe = true},
    {.name = "InteractiveWritesThrough",
     .input = "WriteData(\"/dev/stdout\", Table(1e5, '#'))\n",
     .out = BANNER + "> " + ONE_TO_100000 + "\t\t\toutl[0] = 0\n> ",
     .nonBlockingPipe = true},
    {.name = "OneShotResult",
     .args = {"/e:Table(1e5, '#')"},
     .out = "{" + numbers(1, 99999, ", ") + "100000}\n",
     .nonBlockingPipe = true},
};
INSTANTIATE_TEST_SUITE_P(NonBlockingPipe, Vxc, testing::ValuesIn(nonBlockingCases), caseName);

// An error message that does not reach standard error fails the run, as lost output does.
const Case errorLostCases[] = {
    {.name = "InteractiveToFullDevice",
     .input = "1/0\n2\n",
     .out = BANNER + "> > \t\t\toutl[0] = 2\n> ",
     .code = 2,
     .stderrTo = "/dev/full"},
    {.name = "StartUpScriptToFullDevice",
     .files = {{"autoload.vx", "1/0"}},
     .out = BANNER + "> ",
     .code = 2,
     .stderrTo = "/dev/full"},
    // Past the file size limit (1 block of 512 bytes) on standard error alone.
    {.name = "InteractivePastFileSizeLimit",
     .input = repeat("1/0\n", 20),
     .out = BANNER + repeat("> ", 21),
     .err = repeat("error: 'SINGULARITY' in function \"/\" at pos 2\n", 20).substr(0, 512),
     .code = 2,
     .fileSizeLimitBlocks = 1},
    // Nothing to write, nothing lost.
    {.name = "NoErrorToFullDevice", .input = "1\n", .out = BANNER + "> \t\t\toutl[0] = 1\n> ", .stderrTo = "/dev/full"},
};
INSTANTIATE_TEST_SUITE_P(ErrorLost, Vxc, testing::ValuesIn(errorLostCases), caseName);

// A program that Exec starts writes after what was printed before, as one a shell starts does.
// The input waits until the program has written.
const std::string START_PROGRAM =
    "PrintLn(\"before\"); Exec(\"/bin/sh\", \"-c \\\"echo after; echo x > done\\\"\"); "
    "while(Size(ReadData(\"done\")) == 0; 0); 7";

const Case startedProgramCases[] = {
    {.name = "OneShot", .args = {"/e:" + START_PROGRAM}, .out = "before\nafter\n7\n", .shellLine = "\"$0\" \"$@\" | cat"},
    {.name = "Script",
     .args = {"s.vx"},
     .files = {{"s.vx", START_PROGRAM + "; PrintLn(\"end\")"}},
     .out = "before\nafter\nend\n",
     .shellLine = "\"$0\" \"$@\" | cat"},
    {.name = "Interactive",
     .input = START_PROGRAM + "\n",
     .out = BANNER + "> before\nafter\n\t\t\toutl[0] = 7\n> ",
     .shellLine = "\"$0\" \"$@\" | cat"},
};
INSTANTIATE_TEST_SUITE_P(StartedProgram, Vxc, testing::ValuesIn(startedProgramCases), caseName);

} // namespace
