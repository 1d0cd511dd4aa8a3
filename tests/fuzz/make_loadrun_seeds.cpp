// Writes the seed corpus of fuzz_loadrun: states saved by the evaluator after a few inputs
// that define user functions and keep pure functions in labels and in the result list.
// Usage: make_loadrun_seeds tests/fuzz/corpus/loadrun

#include "ArithParser.h"
#include "ErrBase.h"
#include "RPNStackEval.h"

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

using namespace Vexmar;

namespace {

// One file of the corpus: its name becomes the file name under the corpus directory, and its
// inputs are evaluated in order on one evaluator whose final state is then saved.
struct Seed {
    const char* name;
    std::vector<const char*> inputs;
};

// Inputs that touch files or the shell are only defined here, never run.
const Seed SEEDS[] = {
    {"arithmetic",
     {"f(x) = x * 2 + 1", "g(a, b) = a - b", "h() = 42", "p = '#1 + #2'", "q = '# * #'",
      "f(3) + g(5, 1) + h() + p @ (1, 2)", "sh(x) = (x << 3) | (x >> 1) & ~x ^ 5 % 3",
      "cast(x) = (u8)x + (s16)x + (u32)x + (s8)x + (u16)x + (s32)x", "bool(a, b) = a && b || !a"}},
    {"recursion",
     {"fact(n) = if(n <= 1; 1; n * fact(n - 1))", "fib(n) = if(n < 2; n; fib(n - 1) + fib(n - 2))",
      "loop(x) = loop(x + 1)", "even(n) = if(n == 0; 1; odd(n - 1))", "odd(n) = if(n == 0; 0; even(n - 1))",
      "nest(n) = if(n == 0; {}; {nest(n - 1)})", "pr = 'pr @ (#1 + 1)'", "fact(5)"}},
    {"loops",
     {"w(n) = (i = 0, while(i < n; i++), i)", "s(n) = (t = 0, for(i = 0; i < n; i++; t += i), t)",
      "d(n) = (i = 0, do(i++; i < n), i)", "forever(x) = while(1; x++)",
      "cnt() = (i = 0, do(i++; i < 3), i++, --i, i--, ++i, i)", "w(3)"}},
    {"iteration",
     {"mk(n) = Table(n, '# * #')", "sum(l) = Fold(l, 0, '#1 + #2')", "fl(l) = FoldList(l, 1, '#1 * #2')",
      "fe(l) = ForEach(l, '# + 1')", "fe2(a, b) = ForEach(a, b, '#1 * #2')",
      "ps = {'#1', {'#1 * #2', \"s\"}}", "mk(3)", "'Table(#1, '#')'"}},
    {"lists_strings",
     {"cat(a, b) = (string)a + (string)b", "sp(x) = Sprintf(\"%5.2f|%s\", {x, \"a\"})",
      "su(t) = Sub(t, 1, 2)", "idx(l, i) = (l[i] = 5, l)", "sz(l) = Size(l) + Size({l, l})",
      "ed(l) = Erase(Insert(PushFront(PushBack(l, 1), 2), 1, 3), 0)",
      "v = {1, \"two\", {3, '#'}}", "t = \"text\"", "cat(1, \"x\")"}},
    {"definitions",
     {"def(x) = (inner(y) = y + x, inner(1))", "self() = (self() = 2, 1)", "wipe() = ClearAll()",
      "glob() = (::counter = 1, ::counter += 1)", "setout() = (::outl = 5)", "ev(t) = Eval(\"1 + \" + (string)t)",
      "mkadd = '(x = #1, '#1 + x')'", "comp = '#1 @ (#2)'", "lim() = SetRecursionLimit(100)",
      "fmt(x) = (SetHexFormat(), s = (string)x, SetStdFormat(), s)", "7"}},
    {"errors",
     {"bad(x) = 1 / x", "und(x) = nosuch + x", "err(t) = Error(t)", "tm() = \"a\" - 1", "oob(l) = l[5]",
      "perr = '1 / 0'", "pbad = '#1 @ (1)'", "1"}},
    {"commands",
     {"rd() = ReadData(\"data.txt\")", "br() = ReadData(\"broken.txt\")", "ld() = Load(\"script.vx\")",
      "wr(x) = WriteData(\"out.txt\", {x, \"y\"})", "wb(x) = (WriteBinData(\"b.bin\", {x, 2}), ReadBinData(\"b.bin\"))",
      "ex() = Exec(\"script.vx\")", "bp() = (Beep(440, 10), GetTicks())", "pfmt(x) = (Print(x), PrintLn(Sprintf(\"%d\", x)), Version())",
      "pl = 'ReadData(#1)'", "2"}},
    {"results",
     {"'#1 + 1'", "{1, '#', {\"a\", '# * 2'}}", "\"s\"", "3", "last() = outl[Size(outl) - 1]"}},
};

} // namespace

// Exits with 2 on a wrong argument count, with 1 if any input raised an engine error or any state
// was not saved, and with 0 otherwise; a failure does not stop the loop, so every seed is still
// attempted.
int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus directory>\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (const Seed& seed : SEEDS) {
        // A fresh evaluator and parser for each seed, so a saved state holds only what that seed's
        // own inputs defined, never what an earlier seed left behind.
        CRPNStackEval ev;
        CArithParser parser;
        // Order matters: later inputs call what earlier ones defined, as "fact(5)" after the
        // definition of fact, or "w(3)" after w.
        for (const char* text : seed.inputs) {
            std::istringstream in(text);
            RPNStack_t program;
            // Only the engine's errors are caught: the failing input is reported and skipped, and
            // everything the earlier inputs defined stays in the state that is saved.
            try {
                parser.parse(&in, &program);
                ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
            } catch (ErrBase& e) {
                std::fprintf(stderr, "%s: %s: %s\n", seed.name, text, e.GetErrorMessage());
                status = 1;
            }
        }
        // The directory and the seed's name joined by "/", e.g. "tests/fuzz/corpus/loadrun" and
        // "recursion" give "tests/fuzz/corpus/loadrun/recursion".
        const std::string path = std::string(argv[1]) + "/" + seed.name;
        // A state the evaluator reports as not saved marks the run as failed, but the remaining
        // seeds are still written.
        if (!ev.serialize(path)) {
            std::fprintf(stderr, "%s: not saved\n", path.c_str());
            status = 1;
        }
    }
    return status;
}
