// Deep recursion by every route the language offers, in the real console program started
// with a small, a medium, the usual and an unlimited stack: each input gives its value or
// "RECURSION LIMIT REACHED", and the session goes on.

#include "RunVxc.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

using vxctest::Case;
using vxctest::Outcome;

std::string repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

std::vector<std::string> lines(const std::string& text)
{
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

// Applies a pure function of 330 nested "if"s, made anew, first at the given depth.
std::string nestedFirstAppliedAt(int depth)
{
    return "p = 'if(#1 > 0; p@(#1 - 1); q@())'; q = '" + repeat("if(1; ", 330) + "1" + repeat(")", 330) + "'; p@(" +
           std::to_string(depth) + ")";
}

struct Route {
    const char* name;
    std::string input; // lines that give 1 or the recursion error
    bool endless;
};

std::vector<Route> routes()
{
    std::string nested;
    for (int depth = 0; depth < 10000; depth += depth < 1000 ? 10 : 500)
        nested += nestedFirstAppliedAt(depth) + "\n";
    return {
        {"Load", "Load(\"self.vx\")\n", true},
        {"ReadData", "p = '(ReadData(\"data.txt\"), p@(#1 + 1))'; p@(0)\n", true},
        {"PureFunction", "p = 'p@(#1 + 1)'; p@(0)\n", true},
        {"Eval", "Eval(s = \"Eval(s)\")\n", true},
        {"NestedFirstAppliedDeep", nested, false},
    };
}

// The values shown, without the "outl[k] = " before them.
std::vector<std::string> results(const std::string& out)
{
    std::vector<std::string> values;
    for (const std::string& line : lines(out)) {
        const auto at = line.find("] = ");
        if (line.find("outl[") != std::string::npos && at != std::string::npos)
            values.push_back(line.substr(at + 4));
    }
    return values;
}

class StackLimits : public testing::TestWithParam<const char*> {};

TEST_P(StackLimits, DeepRecursionEndsWithTheRecursionError)
{
    for (const Route& r : routes()) {
        Case c{r.name, {}, "SetRecursionLimit(1e9)\n" + r.input + "1 + 1\n",
               {{"self.vx", "Load(\"self.vx\")"}, {"data.txt", "a line\n"}}, "", "", 0};
        c.stackLimit = GetParam();
        // A runaway recursion is cut short by a cap on memory too, where the sanitizer (which
        // reserves more address space than any such cap allows) leaves room for one.
        if (CAN_LIMIT_MEMORY)
            c.memoryLimitKb = 4L << 20;
        const Outcome got = vxctest::runVxc(c);
        EXPECT_EQ(got.code, 0) << r.name << "\n" << got.err.substr(0, 2000);
        const std::vector<std::string> errors = lines(got.err);
        for (const std::string& e : errors)
            EXPECT_NE(e.find("error: 'RECURSION LIMIT REACHED' in function"), std::string::npos) << r.name << ": " << e;
        if (r.endless) {
            EXPECT_EQ(errors.size(), 1u) << r.name;
        }
        // The limit's old value, a 1 for every input without error, and the session goes on.
        std::vector<std::string> expected{"150"};
        expected.resize(lines(r.input).size() - errors.size() + 1, "1");
        expected.push_back("2");
        EXPECT_EQ(results(got.out), expected) << r.name;
    }
}

std::string stackName(const testing::TestParamInfo<const char*>& info)
{
    const std::string limit = info.param;
    return limit == "unlimited" ? "Unlimited" : limit + "K";
}

INSTANTIATE_TEST_SUITE_P(Console, StackLimits, testing::Values("256", "1024", "8192", "unlimited"), stackName);

} // namespace
