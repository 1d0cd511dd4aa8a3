// The evaluation loop: values, labels, assignments, operators, casts, lists, statements,
// the result list, the recursion limit, the break flag and the host call-back.

#include "EvalHelper.h"
#include "OutNames.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using vxtest::Session;

using vxtest::Case;
using vxtest::runTable;

TEST(Eval, ArithmeticAndOperators)
{
    // Rows show the number rules. Dividing by zero is an error, but /= by zero stores inf or nan.
    // % truncates both operands first, so 7 % 0.5 divides by zero and 7.9 % 2.5 is 7 % 2 = 1, with
    // the sign of the dividend. Bitwise operators work on 32-bit unsigned values: ~0 is
    // 4294967295, a shift by 33 acts like 1, -1 >> 28 is 15, and 1e19 becomes 0. Unary minus binds
    // tighter than **, which groups to the right. NaN counts as true but compares false, even to
    // itself.
    const Case rows[] = {
        {"x = 3 + 4*2", "11"},
        {"1/0", "error: 'SINGULARITY' in function \"/\" at pos 2"},
        {"1/-0", "error: 'SINGULARITY' in function \"/\" at pos 2"},
        {"\"a\" / 0", "error: 'SINGULARITY' in function \"/\" at pos 5"},
        {"x = 1; x /= 0", "inf"},
        {"x = 0; x /= 0", "nan"},
        {"7 % 0", "error: 'SINGULARITY' in function \"%\" at pos 3"},
        {"7 % 0.5", "error: 'SINGULARITY' in function \"%\" at pos 3"},
        {"7.9 % 2.5", "1"},
        {"-7 % 2", "-1"},
        {"7 % -2", "1"},
        {"-2147483648 % -1", "0"},
        {"5e9 % -1", "0"},
        {"x = -2147483648; x %= -1", "0"},
        {"x = 7; x %= 0", "error: 'SINGULARITY' in function \"x%=\" at pos 8"},
        {"x = 7; x %= 0\nx", "7"},
        {"2**10", "1024"},
        {"-2**2", "4"},
        {"2**3**2", "512"},
        {"~0", "4294967295"},
        {"-1 & 255", "255"},
        {"1 << 32", "1"},
        {"1 << 33", "2"},
        {"-1 >> 28", "15"},
        {"3e9 | 0", "3000000000"},
        {"1e19 | 0", "0"},
        {"5 ^ 3", "6"},
        {"!0", "1"},
        {"!2", "0"},
        {"!(0/0 + 0)", "error: 'SINGULARITY' in function \"/\" at pos 4"},
        {"x = 0; !(x /= 0)", "0"},
        {"(1, 2)", "2"},
        {"a = 1, 2", "2"},
        {"1 == \"1\"", "0"},
        {"\"ab\" == \"ab\"", "1"},
        {"{1, {2}} == {1, {2}}", "1"},
        {"{1} != {1, 2}", "1"},
        {"\"a\" < \"b\"", "error: 'TYPE MISMATCH' in function \"<\" at pos 5"},
        {"x = 0; x /= 0; x < 1", "0"},
        {"x = 0; x /= 0; x >= x", "0"},
        {"x = 0; x /= 0; x == x", "0"},
        {"2 <= 2", "1"},
        {"\"ab\" + \"cd\"", "\"abcd\""},
        {"{1} + {2, 3}", "{1, 2, 3}"},
        {"1 + \"a\"", "error: 'TYPE MISMATCH' in function \"+\" at pos 3"},
        {"-\"a\"", "error: 'TYPE MISMATCH' in function \"NEG\" at pos 1"},
        {"1 + (u8)300", "45"},
    };
    runTable(rows);
}

// An operator gives the same whatever shape its operands take: two names, a name and a
// literal, a value already on the stack with a name or a literal, two values on the stack, a
// condition. Each shape has a path of its own; the errors are the same, but for the position.
TEST(Eval, OperatorsAlikeInEveryShape)
{
    // Each row gives the operator and both operands as source text. The expected text is either a
    // result or an error without its position.
    struct Row {
        const char *op, *a, *b, *expected;
    };
    const Row rows[] = {
        {"==", "0", "-0", "1"},
        {"==", "n", "n", "0"},
        {"!=", "n", "n", "1"},
        {"==", "\"ab\"", "\"ab\"", "1"},
        {"!=", "\"ab\"", "\"a\"", "1"},
        {"==", "{1, {2}}", "{1, {2}}", "1"},
        {"!=", "{1, {2}}", "{1, {3}}", "1"},
        {"==", "1", "\"1\"", "0"},
        {"!=", "{}", "0", "1"},
        {"&", "3e9", "4294967295", "3000000000"},
        {"|", "-1", "1e19", "4294967295"},
        {"^", "2.5", "-1", "4294967293"},
        {"<<", "1", "33", "2"},
        {">>", "-1", "28", "15"},
        {"**", "2", "0.5", "1.41421356237"},
        {"<", "n", "1", "0"},
        {">=", "-0", "0", "1"},
        {"-", "1e19", "3e9", "9.999999997e+018"},
        {"*", "-0", "5", "-0"},
        {"%", "3e9", "7", "-2"},
        {"%", "5", "0", "error: 'SINGULARITY' in function \"%\""},
        {"/", "1", "0", "error: 'SINGULARITY' in function \"/\""},
        {"&", "\"a\"", "1", "error: 'TYPE MISMATCH' in function \"&\""},
        {"<", "\"a\"", "\"b\"", "error: 'TYPE MISMATCH' in function \"<\""},
    };
    // An error's position differs by shape, and f adds its context.
    const auto normal = [](std::string text) {
        // An error raised inside f starts with the f@2:: context, which the other shapes lack, so
        // it is dropped before comparing.
        if (text.rfind("f@2::", 0) == 0)
            text.erase(0, 5);
        // Cuts at " at pos" because each shape reports the error at a different position.
        return text.substr(0, text.find(" at pos"));
    };
    for (const Row& row : rows) {
        const std::string op = row.op, a = row.a, b = row.b, expected = row.expected;
        // The shapes are two names, a list element with a name, two list elements, and a call of f
        // whose body applies the operator to its parameters.
        std::vector<std::string> shapes = {"x " + op + " y", "l[0] " + op + " y", "l[0] " + op + " l[1]", "f(x, y)"};
        // Literal shapes are added only when b reads as a number literal. "n", strings and lists
        // have no literal form here.
        if (b.find_first_not_of("0123456789.e-") == std::string::npos) {
            shapes.push_back("x " + op + " " + b);
            shapes.push_back("l[0] " + op + " " + b);
        }
        const bool error = expected.rfind("error", 0) == 0;
        for (const std::string& shape : shapes) {
            Session s;
            // A fresh session per shape keeps one shape's labels from reaching the next. n is NaN,
            // which is why n == n gives 0 in the rows.
            s.run("n = sqrt(-1); x = " + a + "; y = " + b + "; l = {x, y}; f(p, q) = p " + op + " q");
            EXPECT_EQ(normal(s.run(shape)), expected) << shape << " with x = " << a << ", y = " << b;
            // As a condition: its truth, or the same error.
            EXPECT_EQ(normal(s.run("if(" + shape + "; 1; 0)")),
                      error ? expected : expected == "0" || expected == "-0" ? "0" : "1")
                << shape << " with x = " << a << ", y = " << b;
        }
    }
}

TEST(Eval, Casts)
{
    // Integer casts wrap into the target width. For example, (u8)300 is 300 - 256 = 44 and (s8)200
    // is 200 - 256 = -56. (u16)70000.9 drops the fraction and gives 70000 - 65536 = 4464, and 1e19
    // gives 0. (string) turns any value into its printed form. A failing operand reports its own
    // error, not the cast's.
    const Case rows[] = {
        {"(u8)300", "44"},
        {"(s8)200", "-56"},
        {"(u8)-1", "255"},
        {"(u32)-1", "4294967295"},
        {"(s32)3e9", "-1294967296"},
        {"(u32)1e10", "1410065408"},
        {"(s16)-40000", "25536"},
        {"(u32)-3e9", "2147483648"},
        {"(u32)1e19", "0"},
        {"(u16)70000.9", "4464"},
        {"(string)12", "\"12\""},
        {"(string){1, \"a\"}", "\"{1, a}\""},
        {"(u8)\"a\"", "error: 'TYPE MISMATCH' in function \"u8\" at pos 1"},
        {"(byte)(0/0 + 1)", "error: 'SINGULARITY' in function \"/\" at pos 9"},
    };
    runTable(rows);
}

TEST(Eval, LabelsAndAssignment)
{
    // A compound assignment to an unknown name fails, yet it leaves the name defined and empty. A
    // failed assignment keeps the old value. Indexes are truncated, so 2.9 picks element 2, and
    // 1e30 picks element 0. Negative indexes are out of range, and a scalar indexed by 0 stands
    // for itself. Postfix ++ returns the old value and prefix ++ the new one. An assignment
    // returns the value it stored, so 1 + a = 5 gives 6.
    const Case rows[] = {
        {"y", "error: 'undefined symbol' \"y\" at pos 1"},
        {"y += 1", "error: 'TYPE MISMATCH' in function \"y+=\" at pos 1"},
        {"y += 1\ny", "<empty>"},
        {"x = 5; x++", "5"},
        {"x = 5; x++; x", "6"},
        {"x = 5; ++x", "6"},
        {"x = 5; --x", "4"},
        {"x = 5; x--; x", "4"},
        {"x = \"s\"; x++", "error: 'TYPE MISMATCH' in function \"x++\" at pos 10"},
        {"v = {1, 2}; v[1] += 10", "12"},
        {"v = {1, 2}; v[1] += 10; v", "{1, 12}"},
        {"v = {1, 2}; v[2] = 0", "error: 'OUT OF RANGE' in function \"v[]=\" at pos 13"},
        {"v = {1, 2}; v[2] = 0\nv", "{1, 2}"},
        {"w[0] = 1", "error: 'undefined symbol' \"w[]=\" at pos 1"},
        {"v = {{1, 2}, {3, 4}}; v[1, 0]", "3"},
        {"v = {{1, 2}, {3, 4}}; v[1, 0] = 9; v", "{{1, 2}, {9, 4}}"},
        {"v = {{1, 2}, {3, 4}}; v[2, 0]", "error: 'OUT OF RANGE' in function \"v[]\" at pos 23"},
        {"v = 5; v[0]", "5"},
        {"v = 5; v[0] = 6; v", "6"},
        {"v = {1, 2, 3}; v[2.9]", "3"},
        {"v = {1, 2, 3}; v[1e30]", "1"},
        {"v = {1, 2, 3}; v[-1]", "error: 'OUT OF RANGE' in function \"v[]\" at pos 16"},
        {"v = {1, 2, 3}; v[\"a\"]", "error: 'TYPE MISMATCH' in function \"v[]\" at pos 16"},
        {"v = {5}; ++v[0]; v", "{6}"},
        {"v = {5}; v[0]++", "5"},
        {"x = y = 1; x + y", "2"},
        {"s = \"ab\"; s += \"c\"", "\"abc\""},
        {"l = {1}; l += {2}", "{1, 2}"},
        {"x = 3; x -= 1; x *= 5; x", "10"},
        {"x = 2; x **= 10", "1024"},
        {"x = 1; x <<= 33", "2"},
        {"x = -1; x >>= 28", "15"},
        {"x = 6; x &= 3; x |= 8; x ^= 1", "11"},
        {"x = {1}; x -= 1", "error: 'TYPE MISMATCH' in function \"x-=\" at pos 10"},
        {"1 + a = 5", "6"},
        {"::g = 4; ::g", "4"},
    };
    runTable(rows);
}

TEST(Eval, ListsAndIndexing)
{
    // An index error names INDEX with the number of indices it got. A string indexed by 0 gives
    // the whole string, not its first character.
    const Case rows[] = {
        {"{}", "{}"},
        {"{1, {2, 3}}[1, 0]", "2"},
        {"{1, {2, 3}}[1][1]", "3"},
        {"5[0]", "5"},
        {"{1}[1]", "error: 'OUT OF RANGE' in function \"INDEX@1\" at pos 6"},
        {"{1}[-1]", "error: 'OUT OF RANGE' in function \"INDEX@1\" at pos 7"},
        {"\"abc\"[0]", "\"abc\""},
        {"{\"a\", 1 + 1, {}}", "{\"a\", 2, {}}"},
    };
    runTable(rows);
}

TEST(Eval, ShortCircuitAndStatements)
{
    // || and && give 0 or 1 and skip their right side once the left side decides the result, so 2
    // || x never looks up x. A false if without else, a while that never runs and a for whose
    // condition starts false each give a message. Otherwise each gives the value of its last body
    // run, and the loop variable keeps its last value. Parameters must be plain names, with or
    // without ::. A quoted expression is a pure function whose #1 and #2 are filled by @.
    const Case rows[] = {
        {"0 || 5", "1"},
        {"2 || x", "1"},
        {"0 && x", "0"},
        {"1 && 0", "0"},
        {"3 && 4", "1"},
        {"0 || x", "error: 'undefined symbol' \"x\" at pos 6"},
        {"x = 0; x /= 0; x || y", "1"},
        {"x = 0; x /= 0; x && 0", "0"},
        {"\"a\" || 1", "error: 'TYPE MISMATCH' in function \"OR\" at pos 5"},
        {"a = 1; b = 0; a && b || 7", "1"},
        {"if(1; 2)", "2"},
        {"if(0; 2)", "if evaluated"},
        {"if(0; 2; 3)", "3"},
        {"if(1; 2; x)", "2"},
        {"if(\"s\"; 1)", "error: 'TYPE MISMATCH' in function \"if\" at pos 1"},
        {"if(0; x; if(1; 5; y))", "5"},
        {"i = 0; while(i < 3; i++)", "2"},
        {"while(0; 1)", "while finished"},
        {"i = 0; do(i++; i < 3)", "2"},
        {"i = 0; do(i++; i < 3); i", "3"},
        {"do(5; 0)", "5"},
        {"for(i = 0; i < 3; i++; s = i)", "2"},
        {"for(i = 0; i < 3; i++; s = i); i + 10 * s", "23"},
        {"for(i = 0; 0; i++; 1)", "for finished"},
        {"for(i = 0; 0; i++; 1); i", "0"},
        {"s = 0; for(i = 1; i <= 10; i++; s += i); s", "55"},
        {"s = 0; for(i = 0; i < 3; i++; for(j = 0; j < 3; j++; s += i * j)); s", "9"},
        {"f(x, y) = x * y", "function defined"},
        {"f(x, y) = x * y; f(2, 3)", "6"},
        {"f(1) = 2", "error: 'wrong function definition' \"f=\" at pos 1"},
        {"f(x + 1) = 2", "error: 'wrong function definition' \"f=\" at pos 1"},
        {"f(::x) = x; f(4)", "4"},
        {"f(x) += x; f(3)", "3"},
        {"'#1 * 2'", "<pure function>"},
        {"'#1 * 2' @ (3)", "6"},
        {"'#1 + '#1 * 2'@(#1)'@(3)", "9"},
        {"f = '#1 + #2'; f@(3, 4)", "7"},
        {"1; 2; 3", "3"},
        {"1; 2;", "2"},
        {"x = if(1; 5); y = while(0; 1); x", "5"},
    };
    runTable(rows);
}

TEST(Eval, ResultList)
{
    Session s;
    // outIndex is the index of the last stored result, and it is -1 while none is stored.
    EXPECT_EQ(s.ev.outIndex, -1);
    s.run("7");
    EXPECT_EQ(s.ev.outIndex, 0);
    s.run("\"s\"");
    s.run("{1}");
    EXPECT_EQ(s.ev.outIndex, 2);
    EXPECT_EQ(s.run("outl"), "{7, \"s\", {1}}");
    // Reading outl is itself a result, so it is stored and outIndex moves to 3.
    EXPECT_EQ(s.ev.outIndex, 3);
    EXPECT_EQ(s.run("out"), "{7, \"s\", {1}}");

    // Messages are never stored.
    s.run("f(x) = x");
    s.run("if(0; 1)");
    // The out read above moved outIndex to 4, and the two messages that followed left it there.
    EXPECT_EQ(s.ev.outIndex, 4);

    // A changed result list starts again at index 0.
    s.run("outl = 5");
    EXPECT_EQ(s.ev.outIndex, 0);
    s.run("outl = {1, 2}");
    EXPECT_EQ(s.ev.outIndex, 0);
    EXPECT_EQ(s.run("outl"), "{{1, 2}}");
    // A list the user made that happens to have the expected length is appended to.
    s.run("outl = {1, 2}");
    EXPECT_EQ(s.ev.outIndex, 2);
    EXPECT_EQ(s.run("outl"), "{1, 2, {1, 2}}");

    // A failed input stores nothing.
    const int before = s.ev.outIndex;
    s.run("1/0");
    EXPECT_EQ(s.ev.outIndex, before);

    // clearAll resets outIndex to -1 and empties the global labels, so the next result is stored
    // at index 0 again.
    s.ev.clearAll();
    EXPECT_EQ(s.ev.outIndex, -1);
    EXPECT_TRUE(s.ev.globalLabels.empty());
    s.run("3");
    EXPECT_EQ(s.ev.outIndex, 0);
}

TEST(Eval, ScopesAndClearAll)
{
    Session s;
    s.run("x = 1");
    // Inside f, x = a makes a local x while ::y writes the global y. The parameter a is gone once
    // f returns.
    s.run("f(a) = (x = a, ::y = a, x)");
    EXPECT_EQ(s.run("f(5)"), "5");
    EXPECT_EQ(s.run("x"), "1");
    EXPECT_EQ(s.run("y"), "5");
    EXPECT_EQ(s.run("a"), "error: 'undefined symbol' \"a\" at pos 1");

    // A clear-all keeps the value stack, the callback, the break flag and the recursion limit.
    vxtest::RecordingCallback cb;
    s.ev.callback = &cb;
    s.ev.stack.push(1.0);
    Vexmar::DataObject::format_number = "0x%x";
    s.ev.clearAll();
    EXPECT_EQ(s.ev.callback, &cb);
    EXPECT_EQ(s.ev.stack.size(), 1u);
    EXPECT_EQ(Vexmar::DataObject::format_number, "%.12g");
    EXPECT_TRUE(s.ev.userFunctions.empty());
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    // The pushed value is removed here, since clearAll kept it.
    s.ev.stack.clear();

    // A new evaluator resets the number format too.
    Vexmar::DataObject::format_number = "0x%x";
    Session other;
    EXPECT_EQ(Vexmar::DataObject::format_number, "%.12g");
}

TEST(Eval, RecursionLimit)
{
    Session s;
    // SetRecursionLimit returns the limit it replaces, 150 here. With a limit of 1 the if
    // construct fails, while a plain value still runs.
    EXPECT_EQ(Vexmar::CRPNStackEval::SetRecursionLimit(1), 150);
    EXPECT_EQ(s.run("if(1; 2)"), "error: 'RECURSION LIMIT REACHED' in function \"if\" at pos 1");
    EXPECT_EQ(s.run("5"), "5");
    Vexmar::CRPNStackEval::SetRecursionLimit(0);
    // With a limit of 0 or below even a plain value fails, with a message of its own. The depth
    // counter is back to 0 afterwards.
    EXPECT_EQ(s.run("5"), "internal: recursion: RECURSION LIMIT REACHED");
    EXPECT_EQ(Vexmar::CRPNStackEval::recursionDepth(), 0);
    Vexmar::CRPNStackEval::SetRecursionLimit(-3);
    EXPECT_EQ(s.run("5"), "internal: recursion: RECURSION LIMIT REACHED");
    // Putting the default back returns the -3 set just before.
    EXPECT_EQ(Vexmar::CRPNStackEval::SetRecursionLimit(150), -3);
    EXPECT_EQ(s.run("if(1; 2)"), "2");
}

TEST(Eval, DeepRecursionStopsBeforeTheNativeStackRunsOut)
{
    Session s;
    // The limit is set far above what the native stack could take. The test still expects the
    // recursion error, wrapped in f's context, with the stack and scopes unwound.
    Vexmar::CRPNStackEval::SetRecursionLimit(100000000);
    s.run("f(n) = f(n + 1)");
    const std::string text = s.run("f(0)");
    // The limit is restored before the checks, so a failing check does not leave the huge limit to
    // later tests.
    Vexmar::CRPNStackEval::SetRecursionLimit(150);
    EXPECT_NE(text.find("error: 'RECURSION LIMIT REACHED' in function \"f\""), std::string::npos);
    EXPECT_EQ(text.rfind("f@1::", 0), 0u);
    EXPECT_TRUE(s.ev.stack.empty());
    EXPECT_EQ(s.ev.scopes.size(), 1u);
    EXPECT_EQ(s.run("1 + 1"), "2");
}

TEST(Eval, BreakFlag)
{
    Session s;
    // A break requested before the run stops it at once. The flag is cleared, the message is info,
    // and x is never assigned.
    s.ev.breakRequested = true;
    EXPECT_EQ(s.run("x = 1"), "info: 'break by user'");
    EXPECT_FALSE(s.ev.breakRequested);
    EXPECT_EQ(s.run("x"), "error: 'undefined symbol' \"x\" at pos 1");

    // A break requested from processEvents stops an endless loop.
    struct Breaker : vxtest::RecordingCallback {
        Vexmar::CRPNStackEval* ev = nullptr;
        // The flag is set on the tenth call, so exactly ten calls are counted before the loop
        // ends.
        void processEvents() override
        {
            if (++events == 10)
                ev->breakRequested = true;
        }
    } cb;
    cb.ev = &s.ev;
    s.ev.callback = &cb;
    EXPECT_EQ(s.run("while(1; 0)"), "info: 'break by user'");
    EXPECT_EQ(cb.events, 10);
    EXPECT_FALSE(s.ev.breakRequested);
    EXPECT_TRUE(s.ev.stack.empty());
    EXPECT_EQ(Vexmar::CRPNStackEval::recursionDepth(), 0);
}

TEST(Eval, ProcessEventsEvery64Tokens)
{
    Session s;
    vxtest::RecordingCallback cb;
    // Without a call-back nothing is counted.
    s.run("for(i = 0; i < 1000; i++; i)");
    // The call-back is installed only after the loop above, so events counts just the 64 runs
    // below.
    s.ev.callback = &cb;
    // x = 1 is three tokens (VALUE, ASSIGN, END): 64 runs make 192 tokens, three calls.
    for (int i = 0; i < 64; ++i)
        s.run("x = 1");
    EXPECT_EQ(cb.events, 3);
}

TEST(Eval, InternalErrors)
{
    Session s;
    // Two values followed by END leave one value too many, which eval reports as an internal
    // error. The value stack is empty afterwards.
    Vexmar::RPNStack_t program;
    Vexmar::Token value(Vexmar::VALUE, 1);
    value.value = Vexmar::DataObject::makeNumber(1);
    program.push_back(value);
    program.push_back(value);
    program.push_back(Vexmar::Token(Vexmar::END, Vexmar::END_POS));
    try {
        s.ev.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
        FAIL();
    } catch (Vexmar::ErrBase& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "error: 'internal error' at line 634 in module RPNStackEval");
    }
    EXPECT_TRUE(s.ev.stack.empty());

    // Several short programs each end in an internal error: a SCOPE token alone, an operator with
    // no operands, and constructs cut short. Each leaves the value stack empty and the depth at 0.
    const struct {
        Vexmar::RPNStack_t program;
        const char* message;
    } rows[] = {
        {{Vexmar::Token(Vexmar::SCOPE, 1)}, "error: 'internal error' at line 610 in module RPNStackEval"},
        {{Vexmar::Token('+', 1)}, "error: 'internal error' at line 52 in module DataStack"},
        // Lists that lack the markers of their constructs never run past their end.
        {{value, Vexmar::Token(Vexmar::OR, 1)}, "error: 'internal error' at line 700 in module RPNStackEval"},
        {{Vexmar::Token(Vexmar::WHILE, 1), value}, "error: 'internal error' at line 700 in module RPNStackEval"},
        {{Vexmar::Token(Vexmar::FOR, 1), value}, "error: 'internal error' at line 700 in module RPNStackEval"},
        {{Vexmar::Token('\'', 1), value}, "error: 'internal error' at line 700 in module RPNStackEval"},
        {{Vexmar::Token(Vexmar::IF, 1)}, "error: 'internal error' at line 700 in module RPNStackEval"},
    };
    for (const auto& r : rows) {
        // Each run gets its own copy of the row's token list.
        Vexmar::RPNStack_t copy = r.program;
        try {
            s.ev.eval(copy, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
            ADD_FAILURE() << r.message;
        } catch (Vexmar::ErrBase& e) {
            EXPECT_STREQ(e.GetErrorMessage(), r.message);
        }
        EXPECT_TRUE(s.ev.stack.empty());
        EXPECT_EQ(Vexmar::CRPNStackEval::recursionDepth(), 0);
    }
}
