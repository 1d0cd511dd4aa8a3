// Token lists run as compiled code. These tables pin, construct by construct, what running
// the tokens one by one gives: results, error texts and positions, recursion-limit messages
// of nested parts, calls, pure functions, Eval and Load, and the token at which the host is
// called and a break stops. Then the shape of the code: jumps, and values never made.

#include "Compiler.h"
#include "EvalHelper.h"
#include "FuncObject.h"
#include "Symbols.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <unistd.h>

using namespace Vexmar;

namespace {

// The limit is the recursion limit in force only while this row runs.
struct LimitedCase {
    int limit;
    const char* input; // inputs separated by "\n", run one after the other
    const char* expected;
};

// The static limit is set before each row and put back to 150 after it, so one row's limit never
// reaches the next. Each row goes to runTable as a table of one.
void runLimited(const LimitedCase* rows, size_t n)
{
    vxtest::RecursionLimit guard(150);
    for (size_t i = 0; i < n; ++i) {
        CRPNStackEval::SetRecursionLimit(rows[i].limit);
        const vxtest::Case row{rows[i].input, rows[i].expected};
        vxtest::runTable(&row, 1);
        CRPNStackEval::SetRecursionLimit(150);
    }
}

// Deduces N from the array, so callers pass the table alone.
template <size_t N> void runLimited(const LimitedCase (&rows)[N]) { runLimited(rows, N); }

// Asks for a break at the host's call number `at`, and at every call after it.
class BreakAt : public Callback {
public:
    // The callback counts host calls. From call number `at` on, it asks for a break at every call,
    // so calls == at afterwards means the host was not called again once the break was taken.
    BreakAt(CRPNStackEval& ev, int at) : ev(ev), at(at) {}
    void processEvents() override
    {
        if (++calls >= at)
            ev.breakRequested = true;
    }
    // Public so that tests can compare it with the call number that asked for the break.
    int calls = 0;

private:
    CRPNStackEval& ev;
    int at;
};

// Brings the process-wide token count to a multiple of CALLBACK_INTERVAL, so that the host
// is called at a known token: inputs of three tokens run until one is stopped by the host
// (3 and 64 share no factor, so the count passes a multiple of 64 within 64 inputs).
void alignTokenCount()
{
    vxtest::Session s;
    BreakAt host(s.ev, 1);
    s.ev.callback = &host;
    // The loop body is empty. The input that returns the break message is the one during which the
    // host was first called.
    while (s.run("x = 1") != "info: 'break by user'") {
    }
}

} // namespace

// Positions are the 1-based character offsets of the failing token; for "if(x; 1)" the x sits at
// 4. A condition of the wrong type is reported against the construct itself at position 1. The two
// while rows show that a loop stopped by Error keeps i at 2.
TEST(Compiled, ErrorsInsideConstructs)
{
    const vxtest::Case rows[] = {
        {"if(x; 1)", "error: 'undefined symbol' \"x\" at pos 4"},
        {"if(1; \"a\" * 2)", "error: 'TYPE MISMATCH' in function \"*\" at pos 11"},
        {"if(0; 1; 2 / 0)", "error: 'SINGULARITY' in function \"/\" at pos 12"},
        {"if(\"c\"; 1; 2)", "error: 'TYPE MISMATCH' in function \"if\" at pos 1"},
        {"while(\"a\"; 1)", "error: 'TYPE MISMATCH' in function \"while\" at pos 1"},
        {"i = 0\nwhile(i < 3; (i++, if(i == 2; Error(\"two\"); i)))", "error: 'user defined' two"},
        {"i = 0\nwhile(i < 3; (i++, if(i == 2; Error(\"two\"); i)))\ni", "2"},
        {"for(i = 0; i < \"a\"; i++; 1)", "error: 'TYPE MISMATCH' in function \"<\" at pos 14"},
        {"for(i = 0; i < 3; i++ + \"b\"; 1)", "error: 'TYPE MISMATCH' in function \"+\" at pos 23"},
        {"for(i = 0; i < 3; i++; i / 0)", "error: 'SINGULARITY' in function \"/\" at pos 26"},
        {"for(i = \"a\"; i; 0; 0)", "error: 'TYPE MISMATCH' in function \"for\" at pos 1"},
        {"do(1; \"s\")", "error: 'TYPE MISMATCH' in function \"do\" at pos 1"},
        {"do(q; 1)", "error: 'undefined symbol' \"q\" at pos 4"},
        {"0 || \"a\"", "error: 'TYPE MISMATCH' in function \"OR\" at pos 3"},
        {"1 && {1}", "error: 'TYPE MISMATCH' in function \"AND\" at pos 3"},
        {"\"a\" || 1", "error: 'TYPE MISMATCH' in function \"OR\" at pos 5"},
        {"0 || 0 || z", "error: 'undefined symbol' \"z\" at pos 11"},
        {"1 && 1 && w", "error: 'undefined symbol' \"w\" at pos 11"},
        {"f(1) = 2", "error: 'wrong function definition' \"f=\" at pos 1"},
        {"f(x + 1) = 2", "error: 'wrong function definition' \"f=\" at pos 1"},
        {"if(1; f(y) = y; 0)\nf(4)", "4"},
        {"v = {1, 2}\nv[2] = 0", "error: 'OUT OF RANGE' in function \"v[]=\" at pos 1"},
        {"y += 1\ny", "<empty>"},
        {"5 @ (1)", "error: 'TYPE MISMATCH' in function \"@\" at pos 3"},
        {"(\"a\") * 2", "error: 'TYPE MISMATCH' in function \"*\" at pos 7"},
        {"x = 7; (x++) / 0", "error: 'SINGULARITY' in function \"/\" at pos 14"},
        {"x = 7; (x++) % 0.5", "error: 'SINGULARITY' in function \"%\" at pos 14"},
        {"x = 7; (x++) % -1; (x--) < 7; x-- >= 6.5", "1"},
    };
    vxtest::runTable(rows);
}

TEST(Compiled, ValuesOfConstructs)
{
    // A loop whose body never ran returns a message such as "for finished", while a while loop
    // that ran returns its last body value (w(0) gives 2). || and && give 0 or 1, not the operand.
    // k stays 0 after ForEach, because the quoted body's k = k + 1 does not change the global k.
    const vxtest::Case rows[] = {
        {"s = 0; for(i = 1; i <= 10; i++; s += i); s", "55"},
        {"l = {}; for(i = 0; i < 5; i++; l += {i}); l", "{0, 1, 2, 3, 4}"},
        {"a = 1; b = 2; c = a + b; c", "3"},
        {"i = 0; do(i++; i < 3)", "2"},
        {"for(i = 0; 0; i++; 1)", "for finished"},
        {"while(0; 1)", "while finished"},
        {"if(0; 2)", "if evaluated"},
        {"(1, 2)", "2"},
        {"x = y = 1; ::z = x + y; z", "2"},
        {"a = {1, {2, 3}}; a[1, 0]++; a", "{1, {3, 3}}"},
        {"x = 5; x++; ++x; x--; --x; x", "5"},
        {"w(a) = while(a < 3; a++)\nw(0)", "2"},
        {"w(a) = while(a < 3; a++)\nw(5)", "while finished"},
        {"2 || x", "1"},
        {"0 && x", "0"},
        {"0 || 0 || 3", "1"},
        {"'#1 + '#1 * 2'@(#1)'@(3)", "9"},
        {"m = '#1 * #2'\nm @ (3, 4)", "12"},
        {"f(x, x) = x\nf(1, 2)", "1"},
        {"k = 0\nForEach({1, 2, 3}, 'k = k + 1')\nk", "0"},
        {"t() = # * 2\nTable(3, 't()')", "{2, 4, 6}"},
        {"r(n) = if(n == 0; ::done = 1; r(n - 1))\nr(20)\ndone", "1"},
        {"q(n) = (ClearAll(), n)\nq(5)", "q@1::error: 'undefined symbol' \"n\" at pos 21"},
        {"q(n) = (ClearAll(), n)\nq(5)\nq(5)", "error: 'unknown function' \"q@1\" at pos 1"},
        {"f(x) = x; f(2); 3", "3"},
    };
    vxtest::runTable(rows);
}

TEST(Compiled, RecursionLimitsOfNestedPartsCallsAndEvaluations)
{
    // A limit of n admits n − 1 nested levels: one if needs 2, two nested ifs need 3. For f(100)
    // at limit 10, the levels alternate f, if, f, if, and so on, so the tenth is an if after five
    // f@1 frames. A short-circuit that skips the inner (0 || 1) adds no level.
    const LimitedCase rows[] = {
        {2, "if(1; if(1; 2))", "error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 7"},
        {2, "if(1; 2)", "2"},
        {3, "if(1; if(1; 2))", "2"},
        {2, "while(1; while(1; 0))", "error: 'RECURSION LIMIT REACHED' in function \"while\" at pos 10"},
        {3, "for(i = 0; i < 1; i++; for(j = 0; j < 1; j++; if(1; 2)))",
         "error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 47"},
        {2, "1 || (0 || 1)", "1"},
        {2, "0 || (0 || 1)", "error: 'RECURSION LIMIT REACHED' in function \"OR\" at pos 9"},
        {3, "do(do(0; 0); 0)", "0"},
        {2, "do(do(0; 0); 0)", "error: 'RECURSION LIMIT REACHED' in function \"do\" at pos 4"},
        {4, "f(n) = if(n < 1; 0; f(n - 1))\nf(0)", "0"},
        {4, "f(n) = if(n < 1; 0; f(n - 1))\nf(1)",
         "f@1::f@1::error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 8"},
        {10, "f(n) = if(n < 1; 0; f(n - 1))\nf(100)",
         "f@1::f@1::f@1::f@1::f@1::error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 8"},
        {3, "'if(#1; 2)' @ (1)", "2"},
        {2, "'if(#1; 2)' @ (1)", "pure func::error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 2"},
        {3, "''#' @ (#)' @ (1)", "1"},
        {2, "''#' @ (#)' @ (1)", "pure func::error: 'RECURSION LIMIT REACHED' in function \"@\" at pos 6"},
        {2, "Table(2, 'if(1; #)')", "Table::error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 11"},
        {3, "ForEach({1}, 'Table(1, '#')')", "{{1}}"},
        {2, "ForEach({1}, 'Table(1, '#')')", "ForEach::error: 'RECURSION LIMIT REACHED' in function \"Table\" at pos 15"},
        {2, "Eval(\"if(1; 2)\")", "Eval(\"if(1; 2)\")::error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 1"},
        {3, "Eval(\"Eval(\\\"3\\\")\")", "3"},
        {2, "Eval(\"Eval(\\\"3\\\")\")",
         "Eval(\"Eval(\"3\")\")::error: 'RECURSION LIMIT REACHED' in function \"Eval\" at pos 1"},
        {1, "if(1; 2)", "error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 1"},
    };
    runLimited(rows);
}

TEST(Compiled, CallsInsideCallsCommandsAndPureFunctions)
{
    // The redefinition row shows calls run left to right: the first f() returns 1 and installs f()
    // = 2 for the second, giving 3. In the k row, assignments made before Error stay: f(0) through
    // f(3) set k, and g(4) fails, leaving k at 3.
    const LimitedCase rows[] = {
        {150, "g(x) = Table(2, 'h(#)')\nh(y) = y / 0\ng(1)",
         "g@1::Table::h@1::error: 'SINGULARITY' in function \"/\" at pos 10"},
        {150, "f() = (f() = 2, 1)\nf() + f()", "3"},
        {150, "f(n) = if(n; (ClearAll(), 5); f(1) + 1)\nf(0)", "6"},
        {150, "f(n) = if(n; (ClearAll(), n); f(1))\nf(0)\nf(0)", "error: 'unknown function' \"f@1\" at pos 1"},
        {150, "f(a) = (::k = a, g(a + 1))\ng(b) = if(b > 3; Error(\"deep\"); f(b))\nf(0)\nk", "3"},
        {150, "f(a) = '#1 + g(#1)' @ (a)\ng(b) = b * 2\nf(3)", "9"},
        {150, "f(a) = '#1 + g(#1)' @ (a)\ng(b) = b * z\nf(3)",
         "f@1::pure func::g@1::error: 'undefined symbol' \"z\" at pos 12"},
        {150, "p(n) = if(n < 1; {}; p(n - 1) + {n})\np(5)", "{1, 2, 3, 4, 5}"},
        {150, "s(n) = if(n < 1; \"\"; s(n - 1) + (string)n)\ns(4)", "\"1234\""},
        {20, "f(n) = f(n + 1)\nf(0)",
         "f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::error: "
         "'RECURSION LIMIT REACHED' in function \"f\" at pos 8"},
        {150, "a(x) = b(x)\nb(x) = c(x)\nc(x) = xx\na(1)", "a@1::b@1::c@1::error: 'undefined symbol' \"xx\" at pos 8"},
        {5, "a(x) = b(x)\nb(x) = c(x)\nc(x) = if(1; x)\na(1)", "1"},
        {4, "a(x) = b(x)\nb(x) = c(x)\nc(x) = if(1; x)\na(1)",
         "a@1::b@1::c@1::error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 8"},
        {150, "f(x, y) = x - y\nf(10, 3) * f(2, 1)", "7"},
        {150, "f(x) = Eval(\"y + 1\")\nf(4)", "f@1::Eval(\"y + 1\")::error: 'undefined symbol' \"y\" at pos 1"},
        {150, "w(n) = (i = 0, while(i < n; i++), i)\nw(3) + w(4)", "7"},
    };
    runLimited(rows);
}

// A stored body may go on past its last marker: the value that marker popped is the call's,
// pushed when the list ends, also when calls of such bodies nest or one of them fails.
TEST(Compiled, StoredBodiesThatGoOnPastTheirLastMarker)
{
    // Every token sits at position 1, and only END_LEVEL tokens get level 1. A number value is
    // attached only to VALUE tokens.
    const auto tok = [](int32_t id, double v = 0, const char* name = "") {
        Token t(id, 1);
        t.level = id == END_LEVEL ? 1 : 0;
        t.text = name;
        if (id == VALUE)
            t.value = DataObject::makeNumber(v);
        return t;
    };
    // Installs the body directly under name@0, without the parser, so bodies can take shapes the
    // parser never makes.
    const auto define = [](CRPNStackEval& ev, const char* name, RPNStack_t body) {
        auto f = std::make_shared<FuncObject>();
        f->name = name;
        f->body = std::move(body);
        ev.userFunctions[std::string(name) + "@0"] = std::move(f);
    };
    // Worked example for 10 + g(): 1 is pushed and popped by the marker as the call's value; 2 is
    // added to the caller's 10, giving 12; the list ends and 1 is pushed; the caller's + gives 13.
    // For k the same steps give 113 plus the pushed 5, so 10 + k() is 118.
    const vxtest::Case rows[] = {
        {"10 + g()", "13"},
        {"10 + h()", "error: 'TYPE MISMATCH' in function \"+\" at pos 4"},
        {"10 + k()", "118"},
        {"10 * (1 + k())", "1090"},
        {"10 + k() + g()", "121"},
        {"ForEach({1, 2}, '10 + k()')", "{118, 118}"},
        {"r(n) = if(n < 1; 10 + k(); 10 + r(n - 1) + g()); r(3)", "157"},
        {"10 + e()", "e@0::error: 'unknown function' \"nothing@0\" at pos 1"},
    };
    for (const vxtest::Case& row : rows) {
        vxtest::Session s;
        // g: 1, then 2 added to the caller's value below; h: no marker at all.
        define(s.ev, "g", {tok(VALUE, 1), tok(END_LEVEL), tok(VALUE, 2), tok('+')});
        define(s.ev, "h", {tok(VALUE, 3), tok('+')});
        define(s.ev, "k", {tok(VALUE, 5), tok(END_LEVEL), tok(VALUE, 100), tok(FUNCCALL, 0, "g"), tok('+'), tok('+')});
        define(s.ev, "e", {tok(VALUE, 5), tok(END_LEVEL), tok(FUNCCALL, 0, "k"), tok(FUNCCALL, 0, "nothing")});
        EXPECT_EQ(s.run(row.input), row.expected) << row.input;
        // Whether a row's call succeeded, nested or failed, it leaves nothing behind: the next
        // call of g still gives 13.
        EXPECT_EQ(s.run("10 + g()"), "13") << "after " << row.input;
    }
}

TEST(Compiled, ErrorsInsideCallsPureFunctionsEvalAndLoad)
{
    const vxtest::Case rows[] = {
        {"'#1 + x' @ (1)", "pure func::error: 'undefined symbol' \"x\" at pos 7"},
        {"g(a) = a + z\ng(1)", "g@1::error: 'undefined symbol' \"z\" at pos 12"},
        {"g(a) = h(a)\nh(b) = b * \"s\"\ng(1)", "g@1::h@1::error: 'TYPE MISMATCH' in function \"*\" at pos 10"},
        {"Eval(\"if(1; y)\")", "Eval(\"if(1; y)\")::error: 'undefined symbol' \"y\" at pos 7"},
        {"Eval(\"for(i = 0; i < 2; i++; Error(\\\"in\\\"))\")",
         "Eval(\"for(i = 0; i < 2; i++; Error(\"in\"))\")::error: 'user defined' in"},
        {"Eval(\"1 +\")", "Eval(\"1 +\")::error: 'primary expression' expected at pos -1 \"END\""},
        {"f(a, b) = a - b\nf(1)", "error: 'unknown function' \"f@1\" at pos 1"},
        {"Table(2, '(ClearAll(), #)')", "Table::error: 'undefined symbol' \"#\" at pos 24"},
        {"Fold({1, 2}, 0, 'if(#2 == 2; Error(\"e\"); #1 + #2)')", "Fold::error: 'user defined' e"},
    };
    vxtest::runTable(rows);

    char dir[] = "/tmp/vexmar-compiled-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string script = std::string(dir) + "/s.vx";
    // The error comes at i == 3, after n has added 0, 1 and 2. Those assignments stay, so n is 3.
    std::ofstream(script) << "n = 0;\nfor(i = 0; i < 5; i++; if(i == 3; undefinedName; n += i))";
    vxtest::Session s;
    EXPECT_EQ(s.run("Load(\"" + script + "\")"),
              "Load(\"" + script + "\")::error: 'undefined symbol' \"undefinedName\" at pos 42");
    EXPECT_EQ(s.run("n"), "3");
    std::remove(script.c_str());
    rmdir(dir);
}

TEST(Compiled, TheHostIsCalledAndABreakTakenAtTheSameToken)
{
    // With the token count aligned, the host's first call comes at the 64th token and the
    // break stops the run before that token: the labels show how far it got.
    const struct {
        const char* input;
        int breakAt; // host call that asks for the break
        const char* message;
        const char* check; // evaluated afterwards, without host
        const char* expected;
    } rows[] = {
        {"for(i = 0; i < 1000; i++; ::k = i)", 1, "info: 'break by user'", "k", "5"},
        {"for(i = 0; i < 1000; i++; ::k = i)", 3, "info: 'break by user'", "k", "20"},
        {"for(i = 0; i < 1000; --i; ::k = i)", 2, "info: 'break by user'", "k", "-13"},
        {"for(i = 0; i > -1000; --i; ::k = i)", 2, "info: 'break by user'", "k", "-11"},
        {"i = 0; while(1; ::v = if(i++ % 3; i; 7))", 1, "info: 'break by user'", "i", "6"},
        {"i = 0; while(1; ::v = if(i++ % 3; i; 7))", 2, "info: 'break by user'", "i", "11"},
        {"i = 0; while(1; ::w = i++)", 1, "info: 'break by user'", "w", "11"},
        {"i = 0; do(::d = i++; 1)", 2, "info: 'break by user'", "d", "24"},
        {"f(n) = (::c = n, f(n + 1))\nf(0)", 1, "f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::info: 'break by user'",
         "c", "8"},
        {"Table(100, '::t = #')", 1, "Table::info: 'break by user'", "t", "20"},
        {"i = 0; while(1; ::o = (0 || i++ && (1 || 2)))", 1, "info: 'break by user'", "i", "5"},
        {"i = 0; while(1; (::p = '#1 + 1' @ (i++), if(i % 2; 1; 2)))", 2, "info: 'break by user'", "p", "6"},
        {"i = 0; while(1; (::e = Eval(\"i++\")))", 1, "info: 'break by user'", "e", "6"},
        {"l = {}; for(i = 0; i < 1000; i++; l += {i})", 1, "info: 'break by user'", "Size(l)", "5"},
        {"l = {}; for(i = 0; i < 1000; i++; l += {i})", 2, "info: 'break by user'", "Size(l)", "12"},
        {"l = {}; for(i = 0; i < 1000; i++; l += {i}); 0", 2, "info: 'break by user'", "Size(l)", "12"},
        {"s = 0; j = 0; (while(j < 1000; (s += j % 7, j++)), 1)", 1, "info: 'break by user'", "s", "10"},
        {"j = 0; (do(::d = j++; 1), 0)", 2, "info: 'break by user'", "d", "24"},
        {"l = {1, 2}; k = 0; while(1; ::k += Size(l))", 1, "info: 'break by user'", "k", "18"},
        {"l = {1, 2}; k = 0; while(1; ::k += Size(l))", 2, "info: 'break by user'", "k", "38"},
        {"s = 0; j = 0; while(j < 1000; (s += j % 7, j++))", 1, "info: 'break by user'", "s", "10"},
        {"s = 0; j = 0; while(j < 1000; (s += j % 7, ++j))", 3, "info: 'break by user'", "j", "16"},
        {"s = 0; j = 900; do(s -= --j; 0 < j)", 2, "info: 'break by user'", "j", "882"},
        {"s = 0; j = 0; while(1; (s += j * j - 1, j++))", 1, "info: 'break by user'", "j", "5"},
        {"s = 0; j = 0; while(1; (s += j * j - 1, j++))", 3, "info: 'break by user'", "s", "1479"},
        {"j = 0; while(1; ::q = j++ * 3 - 1)", 1, "info: 'break by user'", "q", "14"},
        {"j = 0; while(1; ::q = j++ * 3 - 1)", 2, "info: 'break by user'", "q", "35"},
        {"j = 0; while(1; ::q = (j++ % 5 > 2) / 2)", 3, "info: 'break by user'", "q", "0"},
        {"f(n) = (::c = n, if(n < 1; 0; f(n - 1) + n + 1))\nf(100)", 2, "f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::f@1::info: 'break by user'", "c", "90"},
    };
    // The token count is process-wide, and earlier rows have moved it, so it is aligned again
    // before each row.
    for (const auto& row : rows) {
        alignTokenCount();
        vxtest::Session s;
        BreakAt host(s.ev, row.breakAt);
        s.ev.callback = &host;
        std::string last;
        std::string text = row.input;
        // The input is split at "\n" and the pieces run in order on one session; only the last
        // piece's text is compared.
        for (size_t start = 0;;) {
            const size_t nl = text.find('\n', start);
            last = s.run(text.substr(start, nl == std::string::npos ? std::string::npos : nl - start));
            if (nl == std::string::npos)
                break;
            start = nl + 1;
        }
        // The host is removed before the check, so the check itself is never broken off.
        s.ev.callback = nullptr;
        EXPECT_EQ(last, row.message) << row.input;
        EXPECT_EQ(host.calls, row.breakAt) << row.input;
        EXPECT_EQ(s.run(row.check), row.expected) << row.input;
    }
}

TEST(Compiled, ShapeOfTheCode)
{
    // Jumps take the place of walks over skipped parts; a value that a dropping marker would
    // throw away at once (the parts before ";", a for's start and step, the left side of
    // ",") is not made; every token still counts once where it is run. Plain names, appends
    // and comparisons before a branch have instructions of their own, with the general ones
    // left after them. A loop whose value is thrown away keeps no pass's value.
    const vxtest::Case rows[] = {
        {"x = 1; y = 2; x", "PUSH SET_NAME- TICK PUSH SET_NAME- TICK LOAD FINISH END"},
        {"(x = 1, x++, 2)", "PUSH SET_NAME- TICK STEP_NAME- TICK PUSH FINISH END"},
        {"::x = 1; l[0] += 2; ::x++; l[1]--", "PUSH ASSIGN- TICK PUSH PUSH ASSIGN- TICK ACCESS- TICK PUSH ACCESS FINISH END"},
        {"l[i]; ::l[i]; l[i, 0]", "LOAD ELEMENT- TICK LOAD ACCESS- TICK LOAD PUSH ACCESS FINISH END"},
        {"l += {x}; l += {x, 1}; l = {x}; ::l += {x}",
         "LOAD APPEND SET_NAME- TICK LOAD PUSH LIST SET_NAME- TICK LOAD LIST SET_NAME- TICK LOAD LIST ASSIGN FINISH END"},
        {"if(x < 1; 2); if(x == 1; 2); if(x < y + 1; 2)",
         "TEST_K LOAD PUSH LESS PART_END BRANCH>10 VALUE_PART PUSH PART_END JUMP>11 MESSAGE DROP "
         "ENTER LOAD PUSH OPERATOR PART_END BRANCH>22 VALUE_PART PUSH PART_END JUMP>23 MESSAGE DROP "
         "ENTER LOAD CALC_K PUSH ADD LESS PART_END BRANCH>36 VALUE_PART PUSH PART_END JUMP>37 MESSAGE FINISH END"},
        {"f(2); 3", "PUSH CALL DROP PUSH FINISH END"},
        {"Size(l) + f(x, y) + f(x)", "ASK CALL LOAD LOAD CALL ADD ASK CALL ADD FINISH END"},
        {"n - 1; 2 * n; n * m + 1; n / 2", "CALC_K PUSH SUB DROP PUSH LOAD MUL DROP CALC LOAD MUL IMMEDIATE ADD DROP LOAD IMMEDIATE DIV FINISH END"},
        {"f(x) % 7 < 3; (x++) - 1; 2 + 3", "ASK CALL IMMEDIATE REMAINDER IMMEDIATE LESS DROP STEP_NAME IMMEDIATE SUB DROP PUSH IMMEDIATE ADD FINISH END"},
        {"if(c; 1; 2)", "VALUE_PART LOAD PART_END BRANCH>8 VALUE_PART PUSH PART_END JUMP>11 VALUE_PART PUSH PART_END FINISH END"},
        {"if(c; 1)", "VALUE_PART LOAD PART_END BRANCH>8 VALUE_PART PUSH PART_END JUMP>9 MESSAGE FINISH END"},
        {"for(i = 0; i < 3; i++; s += i)",
         "BEGIN_LOOP ENTER PUSH SET_NAME- PART_END- TEST_K LOAD PUSH LESS PART_END BRANCH>21 RELEASE ENTER LOAD SET_NAME "
         "PART_END KEEP STEP_PART STEP_NAME- PART_END- JUMP>5 FINISH END"},
        {"for(i = 0; i < 3; i++; s += i); (do(x; y), while(x; l[0]), 1)",
         "BEGIN_LOOP ENTER PUSH SET_NAME- PART_END- TEST_K LOAD PUSH LESS PART_END BRANCH>19 ENTER LOAD SET_NAME- "
         "PART_END- STEP_PART STEP_NAME- PART_END- JUMP>5 DROP BEGIN_LOOP ENTER LOAD PART_END- VALUE_PART LOAD "
         "PART_END BRANCH>21 DROP BEGIN_LOOP VALUE_PART LOAD PART_END BRANCH>39 ENTER PUSH ELEMENT- PART_END- "
         "JUMP>30 DROP PUSH FINISH END"},
        {"a || b", "LOAD SHORT>6 VALUE_PART LOAD PART_END TRUTH FINISH END"},
        {"'#1 * 2'", "QUOTE FINISH END"},
        {"f(x) = x", "DEFINE FINISH END"},
    };
    for (const vxtest::Case& row : rows) {
        vxtest::Session s;
        CArithParser parser;
        // Each row is parsed into a fresh token list and compiled on its own. Only the listing of
        // the compiled code is compared; nothing is run.
        std::istringstream in(row.input);
        RPNStack_t program;
        parser.parse(&in, &program);
        SymbolTable symbols;
        const auto code = compileRun(0, symbols, program, nullptr, CRPNStackEval::STOP_NEVER);
        EXPECT_EQ(listing(*code), row.expected) << row.input;
    }
}
