// The built-in table and its dispatch, user functions, pure functions, Eval and Load.

#include "EvalHelper.h"
#include "fnlist.h"
#include "math1.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>
#include <unistd.h>

using vxtest::Session;

namespace {

struct Case {
    const char* input;
    const char* expected;
};

// After every row the evaluation stack must be empty and only the global scope left, including
// after errors.
void runRows(Session& s, std::initializer_list<Case> rows)
{
    for (const Case& r : rows) {
        EXPECT_EQ(s.run(r.input), r.expected) << r.input;
        EXPECT_TRUE(s.ev.stack.empty()) << r.input;
        EXPECT_EQ(s.ev.scopes.size(), 1u) << r.input;
    }
}

} // namespace

TEST(BuiltinTable, RowsInOrder)
{
    // The table order; a repeated name is a second row for the same function with another argument
    // count.
    const char* names[] = {
        "Back", "Beep", "ClearAll", "Erase", "Erase", "Error", "Eval", "Exec", "Exec", "Fold", "FoldList",
        "ForEach", "ForEach", "Front", "FullForm", "GetTicks", "Insert", "LinePos", "Load", "Print", "PrintLn",
        "PrintLn", "PopBack", "PopFront", "PushBack", "PushFront", "ReadBinData", "ReadBinData", "ReadData",
        "Replace", "SetBinFormat", "SetNumFormat", "SetHexFormat", "SetRecursionLimit", "SetSciFormat",
        "SetStdFormat", "Size", "Sprintf", "Sub", "Sub", "Table", "Table", "Table", "Type", "Version",
        "WriteBinData", "WriteData", "abs", "acos", "asin", "atan", "ceil", "cos", "cosh", "exp", "floor",
        "fmod", "fp", "ip", "ld", "ln", "log", "max", "min", "pow", "rand", "sign", "sin", "sinh", "sqrt",
        "srand", "tan", "tanh",
    };
    ASSERT_EQ(Vexmar::fn_list.count, 73u);
    // A name may repeat, but not with the same argument count, since such a pair would make lookup
    // by name and count ambiguous.
    std::set<std::pair<std::string, unsigned>> seen;
    for (unsigned i = 0; i < Vexmar::fn_list.count; ++i) {
        const fn_list_item_t& row = Vexmar::fn_list.items[i];
        EXPECT_STREQ(row.name, names[i]) << "row " << i;
        EXPECT_TRUE(seen.insert({row.name, row.argCount()}).second) << row.name;
    }
}

TEST(BuiltinTable, TextForms)
{
    const struct {
        unsigned row;
        const char* text;
    } rows[] = {
        {15, "GetTicks()"}, {1, "Beep(x0, x1)"}, {37, "Sprintf(str, arg)"}, {42, "Table(arg0, arg1, arg2, arg3)"},
        {0, "Back(arg)"}, {2, "ClearAll()"}, {8, "Exec(str0, str1)"}, {33, "SetRecursionLimit(x)"},
        {47, "abs(x)"}, {56, "fmod(x0, x1)"}, {31, "SetNumFormat(str)"}, {20, "PrintLn()"},
    };
    // Each row is a table index from RowsInOrder, for example 15 for GetTicks, with its expected
    // text form.
    for (const auto& r : rows)
        EXPECT_EQ(Vexmar::fnListItemToString(Vexmar::fn_list.items[r.row]), r.text);
}

TEST(BuiltinTable, EveryRowIsFoundByNameAndCount)
{
    const fn_list_t& table = Vexmar::fn_list;
    auto hasRow = [&](const std::string& name, unsigned count) {
        for (unsigned i = 0; i < table.count; ++i)
            if (name == table.items[i].name && table.items[i].argCount() == count)
                return true;
        return false;
    };
    // Every argument is 1, so the two-argument fmod row is called as "fmod(1, 1)".
    for (unsigned i = 0; i < table.count; ++i) {
        const fn_list_item_t& row = table.items[i];
        std::string args;
        for (unsigned k = 0; k < row.argCount(); ++k)
            args += k ? ", 1" : "1";
        const std::string call = std::string(row.name) + "(" + args + ")";

        // The call resolves to this row and caches it in its token (row 0 is searched each time).
        vxtest::Session s;
        std::istringstream in(call);
        Vexmar::RPNStack_t program;
        Vexmar::CArithParser().parse(&in, &program);
        // Calls that throw for their arguments are allowed; the only failure is a lookup that does
        // not find the function.
        try {
            s.ev.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
        } catch (Vexmar::ErrBase& e) {
            EXPECT_EQ(std::string(e.GetErrorMessage()).find("unknown function"), std::string::npos) << call;
        }
        // The recursion limit is static and this loop calls SetRecursionLimit(1) itself, so it is
        // set back to 150 after every call.
        Vexmar::CRPNStackEval::SetRecursionLimit(150);
        // The token before the last one is taken as the call, and it must have cached this row and
        // this table.
        const Vexmar::Token& t = *std::prev(program.end(), 2);
        ASSERT_EQ(t.id, Vexmar::FUNCCALL) << call;
        EXPECT_EQ(t.fnIndex, i) << call;
        EXPECT_EQ(t.fnList, &table) << call;

        // One argument more is another function, unless another row takes that count.
        if (hasRow(row.name, row.argCount() + 1))
            continue;
        const std::string more = std::string(row.name) + "(" + args + (args.empty() ? "1)" : ", 1)");
        EXPECT_EQ(s.run(more), std::string("error: 'unknown function' \"") + row.name + "@" +
                                   std::to_string(row.argCount() + 1) + "\" at pos 1");
    }
}

// The bit patterns are compared, so +0 against -0 and NaN against NaN must match exactly, not only
// compare equal.
TEST(BuiltinTable, FmodOnWholeNumbersGivesTheLibrarysBits)
{
    // Whole numbers below 2^53 take an integer path; its bits must be the library's, -0 included.
    const double big = 9007199254740991.0; // 2^53 - 1
    // The values include 2^53 - 1 and 2^53 on both sides of the integer bound, non-integers such
    // as 0.5, and 1e300.
    const double values[] = {0.0, -0.0, 1, -1, 2, -2, 3, -3, 7, -7, 10, -10, 49, -49, 1e15, -1e15, big, -big,
                             4294967296.0, -4294967296.0, 9007199254740992.0, 0.5, -2.5, 1e300};
    for (const double x : values) {
        for (const double y : values) {
            const double expected = std::fmod(x, y);
            const double got = Vexmar::math::fmod(x, y);
            EXPECT_EQ(std::bit_cast<uint64_t>(got), std::bit_cast<uint64_t>(expected)) << x << " fmod " << y;
        }
    }
}

TEST(BuiltinTable, NumericRows)
{
    Session s;
    // The NaN rows show order matters: min(1, n) gives nan but min(n, 1) gives 1, and max behaves
    // the same way. A literal 0/0 raises SINGULARITY, while n /= 0 on a variable yields nan.
    runRows(s, {
        {"abs(-2.5)", "2.5"},
        {"acos(1)", "0"},
        {"asin(2)", "nan"},
        {"atan(1) * 4", "3.14159265359"},
        {"ceil(1.2)", "2"},
        {"cos(0)", "1"},
        {"cosh(0)", "1"},
        {"exp(1)", "2.71828182846"},
        {"floor(-1.5)", "-2"},
        {"fmod(7.5, 2)", "1.5"},
        {"fmod(1, 0)", "nan"},
        {"fp(-2.5)", "-0.5"},
        {"ip(-2.5)", "-2"},
        {"ld(8)", "3"},
        {"ld(0)", "-inf"},
        {"ld(-1)", "nan"},
        {"ln(1)", "0"},
        {"log(1000)", "3"},
        {"min(1, 0/0 + 1)", "error: 'SINGULARITY' in function \"/\" at pos 9"},
        {"n = 0; n /= 0; min(1, n)", "nan"},
        {"n = 0; n /= 0; min(n, 1)", "1"},
        {"n = 0; n /= 0; max(n, 1)", "1"},
        {"n = 0; n /= 0; max(1, n)", "nan"},
        {"min(2, 3) + max(2, 3)", "5"},
        {"pow(2, 0.5) ** 2", "2"},
        {"sign(-0)", "0"},
        {"n = 0; n /= 0; sign(n)", "-1"},
        {"sign(-3) + sign(4)", "0"},
        {"sin(0) + sinh(0) + tan(0) + tanh(0)", "0"},
        {"sqrt(-1)", "nan"},
        {"i = 1; i /= 0; exp(i)", "inf"},
        {"sin(\"a\")", "error: 'TYPE MISMATCH' in function \"sin\" at pos 1"},
        {"fmod(\"a\", 1)", "error: 'TYPE MISMATCH' in function \"fmod\" at pos 1"},
        {"Sin(1)", "error: 'unknown function' \"Sin@1\" at pos 1"},
        {"sin(1, 2)", "error: 'unknown function' \"sin@2\" at pos 1"},
        {"srand()", "0"},
    });
}

TEST(BuiltinTable, RandomNumbers)
{
    Session s;
    double low = 1, high = 0;
    // 2000 draws must all lie in [0, 1] and reach within 0.01 of both ends.
    for (int i = 0; i < 2000; ++i) {
        const double r = double(s.value("rand()"));
        ASSERT_GE(r, 0.0);
        ASSERT_LE(r, 1.0);
        low = std::min(low, r);
        high = std::max(high, r);
    }
    EXPECT_LT(low, 0.01);
    EXPECT_GT(high, 0.99);
}

TEST(BuiltinTable, ArgumentConversion)
{
    Session s;
    // SetRecursionLimit returns the previous limit. The first call returns 150 and sets 2, the
    // next returns 2 and sets -2, and 3e9 sets INT_MIN after returning -2. The last call restores
    // 150.
    runRows(s, {
        // Integers truncate toward zero; outside 32 bits they are -2^31.
        // One input, so that the limits set on the way never stop an evaluation.
        {"a = SetRecursionLimit(2.9); b = SetRecursionLimit(-2.9); c = SetRecursionLimit(3e9);"
         "{a, b, c, SetRecursionLimit(150)}",
         "{150, 2, -2, -2147483648}"},
        {"SetRecursionLimit(\"x\")", "error: 'TYPE MISMATCH' in function \"SetRecursionLimit\" at pos 1"},
        // Texts accept any value, in the current number format.
        {"Error(42)", "error: 'user defined' 42"},
        {"SetHexFormat(); Error(255)", "error: 'user defined' 0xff"},
        {"SetStdFormat(); Error({1, \"a\"})", "error: 'user defined' {1, a}"},
        // The last argument is converted first.
        {"Beep(\"a\", \"b\")", "error: 'TYPE MISMATCH' in function \"Beep\" at pos 1"},
    });
}

TEST(UserFunctions, DefinitionsAndCalls)
{
    Session s;
    // Functions are keyed by name and argument count, and a redefinition replaces the old one. The
    // user sin(x) does not shadow the built-in one-argument sin, since sin(0) still gives 0, but
    // sin of two arguments is the user's. twice(1, 2) yields its first argument.
    runRows(s, {
        {"f(x, y) = x - y", "function defined"},
        {"f(5, 3)", "2"},
        {"f(x) = 10 * x", "function defined"},
        {"f(1) + f(5, 3)", "12"},
        {"f(x) = 20 * x", "function defined"},
        {"f(1)", "20"},
        {"twice(x, x) = x", "function defined"},
        {"twice(1, 2)", "1"},
        {"g() = 7", "function defined"},
        {"g()", "7"},
        {"sin(x) = 99", "function defined"},
        {"sin(0)", "0"},
        {"sin(x, y) = x + y", "function defined"},
        {"sin(1, 2)", "3"},
        {"h(1)", "error: 'unknown function' \"h@1\" at pos 1"},
    });
    // userFunctions is keyed "name@count", and its entries convert to their header text.
    EXPECT_EQ(std::string(*s.ev.userFunctions.at("f@2")), "f(x, y)");
    EXPECT_EQ(std::string(*s.ev.userFunctions.at("g@0")), "g()");
}

TEST(UserFunctions, Scopes)
{
    Session s;
    // Parameters are local, and "::" reaches the global symbol. A called function sees its
    // caller's parameters, so inner() sees outer's y = 9.
    runRows(s, {
        {"x = 1; y = 2", "2"},
        {"setLocal(v) = (x = v, x)", "function defined"},
        {"setLocal(5)", "5"},
        {"x", "1"},
        {"setGlobal(v) = ::x = v", "function defined"},
        {"setGlobal(6); x", "6"},
        {"inner() = y", "function defined"},
        {"outer(y) = inner()", "function defined"},
        {"outer(9)", "9"},
        {"inner()", "2"},
        {"readGlobal(y) = ::y", "function defined"},
        {"readGlobal(9)", "2"},
        {"v", "error: 'undefined symbol' \"v\" at pos 1"},
    });
}

TEST(UserFunctions, ErrorsAreWrappedPerCall)
{
    Session s;
    // Each active call adds its "name@count::" in front of the error, the outermost first.
    runRows(s, {
        {"f(x) = x + q", "function defined"},
        {"g(x) = f(x)", "function defined"},
        {"g(1)", "g@1::f@1::error: 'undefined symbol' \"q\" at pos 12"},
        {"k() = Error(\"stop\")", "function defined"},
        {"k()", "k@0::error: 'user defined' stop"},
        {"down(n) = down(n + 1)", "function defined"},
    });
    // Recursion to the limit: one context per active call, shortened to fit.
    const std::string text = s.run("down(0)");
    // The message is kept to 255 characters but still starts with the call contexts and ends with
    // the limit error.
    EXPECT_LE(text.size(), 255u);
    EXPECT_EQ(text.rfind("down@1::down@1::", 0), 0u) << text;
    EXPECT_NE(text.find("RECURSION LIMIT REACHED"), std::string::npos) << text;
    EXPECT_TRUE(s.ev.stack.empty());
    // A deep but legal recursion still evaluates after the limit error.
    EXPECT_EQ(s.run("fib(n) = if(n < 2; n; fib(n - 1) + fib(n - 2)); fib(20)"), "6765");
}

TEST(UserFunctions, RedefinitionAndClearAllDuringACall)
{
    Session s;
    // A redefinition made inside a call takes effect from the next call, so the second f(1) gives
    // 100.
    runRows(s, {
        {"f(x) = (f(y) = y * 100, x + 1)", "function defined"},
        {"f(1)", "2"},
        {"f(1)", "100"},
        // After a clear-all the call's parameters are out of reach too.
        {"c(x) = (ClearAll(), x + 1)", "function defined"},
        {"a = 5; c(1)", "c@1::error: 'undefined symbol' \"x\" at pos 21"},
        {"c(x) = (ClearAll(), 2)", "function defined"},
        {"a = 5; c(1)", "2"},
        {"a", "error: 'undefined symbol' \"a\" at pos 1"},
        {"c(1)", "error: 'unknown function' \"c@1\" at pos 1"},
        {"d(x) = (ClearAll(), z = 3, z)", "function defined"},
        {"d(3)", "3"},
        {"z", "3"},
    });
}

TEST(PureFunctions, Application)
{
    Session s;
    // "#n" names the n-th argument and "#" is the same as "#1". Without arguments "#" is an
    // undefined symbol unless a global "#" exists, and errors inside are prefixed "pure func::".
    runRows(s, {
        {"'#1 + #2'@(3, 4)", "7"},
        {"'# == #1'@(3)", "1"},
        {"'5'@()", "5"},
        {"'#'@()", "pure func::error: 'undefined symbol' \"#\" at pos 2"},
        {"# = 1; '#'@()", "1"},
        {"5@(1)", "error: 'TYPE MISMATCH' in function \"@\" at pos 2"},
        {"'1/0'@()", "pure func::error: 'SINGULARITY' in function \"/\" at pos 3"},
        {"f(x) = '#1 * x'@(2); f(21)", "42"},
        {"p = '#1 * 2'; q = p; p == q", "1"},
        {"'#1 * 2' == '#1 * 2'", "1"},
        {"'#1 * 2' == '#1 * 3'", "0"},
        {"FullForm('#1 * 2')", "\"<pure function #1 2 * END_2 >\""},
    });
}

TEST(EvalAndLoad, NestedContexts)
{
    Session s;
    // Errors inside Eval are prefixed with the Eval call's own text, one prefix for each nesting
    // level.
    runRows(s, {
        {"Eval(\"1 + 2\")", "3"},
        {"Eval(\"x = 4\"); x", "4"},
        {"Eval(\"1 +\")", "Eval(\"1 +\")::error: 'primary expression' expected at pos -1 \"END\""},
        {"Eval(\"Eval(\\\"q\\\")\")", "Eval(\"Eval(\"q\")\")::Eval(\"q\")::error: 'undefined symbol' \"q\" at pos 1"},
        {"f(x) = Eval(x); f(\"1/0\")", "f@1::Eval(\"1/0\")::error: 'SINGULARITY' in function \"/\" at pos 2"},
        {"Eval(\"f(x) = x\")", "function defined"},
    });
    // Nested evaluations store nothing; the outer input does.
    const int before = s.ev.outIndex;
    // outIndex rises by one for the whole input, not once for each Eval.
    s.run("Eval(\"1\") + Eval(\"2\")");
    EXPECT_EQ(s.ev.outIndex, before + 1);
}

TEST(EvalAndLoad, Scripts)
{
    char dir[] = "/tmp/vexmar-load-XXXXXX";
    // mkdtemp replaces the X characters and creates the directory.
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string good = std::string(dir) + "/good.vx";
    const std::string bad = std::string(dir) + "/bad.vx";
    const std::string failing = std::string(dir) + "/failing.vx";
    // Written in binary mode, so the CRLF line ends reach the loader unchanged.
    std::ofstream(good, std::ios::binary) << "a = 1;\r\nb = a + 1;\r\nsq(x) = x * x\r\n";
    std::ofstream(bad, std::ios::binary) << "c = 1;\nd = (";
    std::ofstream(failing, std::ios::binary) << "e = 1;\nError(\"in script\")";

    Session s;
    // load returns false on success and true when the file is missing or cannot be read, including
    // a directory.
    EXPECT_FALSE(s.ev.load(good.c_str()));
    EXPECT_EQ(s.run("b + sq(3)"), "11");
    EXPECT_TRUE(s.ev.load((std::string(dir) + "/missing.vx").c_str()));
    EXPECT_TRUE(s.ev.load(dir)); // a directory cannot be loaded
    // Load returns 0 or 1. A script that does not parse runs none of it, so c stays undefined,
    // while a failing script keeps the assignments made before the error.
    runRows(s, {
        {("Load(\"" + good + "\")").c_str(), "0"},
        {("Load(\"" + std::string(dir) + "/missing.vx\")").c_str(), "1"},
        {("Load(\"" + bad + "\")").c_str(),
         ("Load(\"" + bad + "\")::error: 'primary expression' expected at pos -1 \"END\"").c_str()},
        {"c", "error: 'undefined symbol' \"c\" at pos 1"},
        {("Load(\"" + failing + "\")").c_str(), ("Load(\"" + failing + "\")::error: 'user defined' in script").c_str()},
        {"e", "1"},
    });
    // The files go first because rmdir only removes an empty directory.
    for (const std::string& f : {good, bad, failing})
        std::remove(f.c_str());
    rmdir(dir);
}
