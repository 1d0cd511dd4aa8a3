// Token lists nested as deep as a parse allows run at every stack size. Stored lists nested
// deeper, or with levels that no parse gives, fail cleanly when first run, and the session
// goes on; where the native stack is short, compiling ends with the recursion error.

#include "ArithParser.h"
#include "EvalHelper.h"
#include "FuncObject.h"
#include "SmallStack.h"
#include "StackGuard.h"

#include <gtest/gtest.h>

#include <pthread.h>

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>

using namespace Vexmar;
using vxtest::repeat;

namespace {

constexpr size_t USUAL_STACK = size_t(8) << 20;
constexpr size_t SMALL_STACK = size_t(256) << 10;

Token token(int32_t id, int32_t level)
{
    Token t(id, 1);
    t.level = level;
    if (id == VALUE)
        t.value = DataObject::makeNumber(1);
    return t;
}

// The body of f() = if(if(...if(1; 1)...; 1); 1) with `levels` ifs: at the levels from 2 up
// as a parse gives them, or all at level 2.
RPNStack_t nestedIfs(int levels, bool oneLevel)
{
    RPNStack_t body;
    const auto levelOf = [&](int k) { return oneLevel ? 2 : k + 1; };
    for (int k = 1; k <= levels; ++k) {
        body.push_back(token(IF, levelOf(k)));
        body.back().count = 2;
    }
    body.push_back(token(VALUE, 0));
    for (int k = levels; k >= 1; --k) {
        body.push_back(token(';', levelOf(k)));
        body.push_back(token(VALUE, 0));
        body.push_back(token(END_LEVEL, levelOf(k)));
    }
    body.push_back(token(END_LEVEL, 1));
    return body;
}

// The bytes of a state that holds f() with that body.
std::string stateWith(RPNStack_t body)
{
    CRPNStackEval ev;
    auto f = std::make_shared<FuncObject>();
    f->name = std::string("f");
    f->body = std::move(body);
    ev.userFunctions["f@0"] = std::move(f);
    std::ostringstream out;
    ev.trySerialize(out);
    return out.str();
}

} // namespace

TEST(Stack, StoredListsGetTheBoundsOfParsedLists)
{
    vxtest::RecursionLimit limit(1000000000);
    const int deepest = CArithParser::MAX_LEVEL - 1; // the last if at MAX_LEVEL
    const char* malformed = "f@0::error: 'internal error' at line 700 in module RPNStackEval";
    const struct {
        int levels;
        bool oneLevel;
        const char* onUsualStack;
        const char* onSmallStack;
    } rows[] = {
        {deepest, false, "1", "error: 'RECURSION LIMIT REACHED' in function \"f\" at pos 1"},
        {deepest + 1, false, malformed, malformed},
        {30000, false, malformed, malformed},
        {30000, true, malformed, malformed},
    };
    for (const size_t stack : {USUAL_STACK, SMALL_STACK}) {
        vxtest::onSmallStack(
            [&] {
                for (const auto& r : rows) {
                    vxtest::Session s;
                    std::istringstream in(stateWith(nestedIfs(r.levels, r.oneLevel)));
                    in.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
                    ASSERT_TRUE(s.ev.tryDeserialize(in));
                    EXPECT_EQ(s.run("f()"), stack == USUAL_STACK ? r.onUsualStack : r.onSmallStack)
                        << r.levels << " levels on " << stack;
                    EXPECT_EQ(s.run("1 + 1"), "2");
                }
            },
            stack);
    }
}

TEST(Stack, TheDeepestParsedListRuns)
{
    vxtest::RecursionLimit limit(1000000000);
    // Every nesting level an "if" whose condition starts with "||" and "&&".
    const int n = CArithParser::MAX_NESTING;
    const std::string text = repeat("a || b && if(", n) + "a || b && 1" + repeat("; 1)", n);
    vxtest::onSmallStack(
        [&] {
            std::istringstream in(text);
            RPNStack_t program;
            CArithParser().parse(&in, &program);
            const auto deepest = std::max_element(program.begin(), program.end(),
                                                  [](const Token& x, const Token& y) { return x.level < y.level; });
            EXPECT_EQ(deepest->level, CArithParser::MAX_LEVEL);
            vxtest::Session s;
            EXPECT_EQ(s.run("a = 0; b = 1; " + text), "1");
        },
        USUAL_STACK);
}

// The main thread's guard, found without the process's memory map, is the one the C library's
// description of the stack gives: three quarters of the stack, at most of 8 MiB, from its top.
TEST(Stack, TheMainThreadsGuardIsWhereItsStackDescriptionPutsIt)
{
    pthread_attr_t attr;
    ASSERT_EQ(pthread_getattr_np(pthread_self(), &attr), 0);
    void* low = nullptr;
    size_t size = 0;
    ASSERT_EQ(pthread_attr_getstack(&attr, &low, &size), 0);
    pthread_attr_destroy(&attr);
    const size_t used = std::min(size, size_t(8) << 20);
    const uintptr_t expected = reinterpret_cast<uintptr_t>(low) + size - used + used / 4;
    EXPECT_EQ(stackGuard::firstLimit() & ~uintptr_t(1), expected);
}
