// Values share their compound parts: every change goes to a part of its own, so copies,
// arguments and failed changes behave as deep copies would. Values nested far deeper than
// the native stack could recurse are copied, shown, compared, stored and freed safely.

#include "ArithParser.h"
#include "EvalHelper.h"
#include "Serialize.h"
#include "SmallStack.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>

using namespace Vexmar;
using vxtest::Case;
using vxtest::onSmallStack;
using vxtest::runTable;

namespace {

// The index text [i, i, ..., i, last] of n indices.
std::string indices(int n, int i, int last)
{
    std::string text = "[";
    for (int k = 1; k < n; ++k)
        text += std::to_string(i) + ", ";
    return text + std::to_string(last) + "]";
}

} // namespace

TEST(Sharing, ChangingACopyLeavesTheOtherAsItWas)
{
    const Case rows[] = {
        {"a = {1, {2, 3}}\nb = a\nb[1, 0] = 9\na", "{1, {2, 3}}"},
        {"a = {1, {2, 3}}\nb = a\nb[1, 0] = 9\nb", "{1, {9, 3}}"},
        {"a = {1, 2}\nb = a\nb[0] += 5\na", "{1, 2}"},
        {"a = {1, 2}\nb = a\nb[0]++\na", "{1, 2}"},
        {"a = {1, 2}\nb = a\n++b[0]\na", "{1, 2}"},
        {"a = {1, 2}\nb = a\nb[1]--\na", "{1, 2}"},
        {"a = {1, 2}\nb = a\n--b[1]\nb", "{1, 1}"},
        {"a = {{1}}\nb = a\nb[0] += {2}\na", "{{1}}"},
        {"a = {1}\nb = a\nb += {2}\na", "{1}"},
        {"s = \"x\"\nt = s\nt += \"y\"\ns", "\"x\""},
        {"a = {1}\nb = a\na += a\nb", "{1}"},
        {"a = {1}\na += a\na += a\na", "{1, 1, 1, 1}"},
        {"a = {1}\na[0] = a\na[0, 0] = a\na", "{{{{1}}}}"},
        {"a = {1, {2}}\na = a[1]\na", "{2}"},
        // The result list shares what it stores.
        {"l = {1}\nl += {2}\noutl[0]", "{1}"},
        {"l = {1}\nl[0] = 7\noutl", "{{1}, 7}"},
        {"l = {1}\noutl[0, 0] = 5\nl", "{1}"},
        // Labels bound by iterations, pure functions and calls are copies.
        {"l = {1, 2}\nForEach(l, '# += 10')", "{11, 12}"},
        {"l = {1, 2}\nForEach(l, '# += 10')\nl", "{1, 2}"},
        {"l = {{1}}\nForEach(l, '#[0] = 5')\nl", "{{1}}"},
        {"l = {{1}}\nForEach(l, l, '#2[0] = 5')\nl", "{{1}}"},
        {"i = {0}\nFold({1, 2}, i, '#1 += {#2}')", "{0, 1, 2}"},
        {"i = {0}\nFold({1, 2}, i, '#1 += {#2}')\ni", "{0}"},
        {"i = {0}\nFoldList({1, 2}, i, '# += {#2}')", "{{0}, {0, 1}, {0, 1, 2}}"},
        {"l = {0}\n'#1 += {1}' @ (l)\nl", "{0}"},
        {"l = {0}\n'#1[0] = 9' @ (l)\nl", "{0}"},
        {"g(x) = (x[0] = 5, x)\nl = {1}\ng(l)", "{5}"},
        {"g(x) = (x[0] = 5, x)\nl = {1}\ng(l)\nl", "{1}"},
        {"l = {1}\nEval(\"m = l; m += {2}\")\nl", "{1}"},
        {"t = Table(2, '{#}')\nu = t\nu[0, 0] = 9\nt", "{{1}, {2}}"},
        {"f = '#1 * 2'\ng = f\nf == g", "1"},
        // Loops that append keep their value right.
        {"l = {}\nfor(i = 0; i < 3; i++; l += {i})", "{0, 1, 2}"},
        {"l = {}\ni = 0\nwhile(i < 3; l += {i++})", "{0, 1, 2}"},
        {"l = {}\ni = 0\ndo(l += {i++}; i < 3)", "{0, 1, 2}"},
        {"l = {}\nm = for(i = 0; i < 3; i++; l += {i})\nl += {9}\nm", "{0, 1, 2}"},
    };
    runTable(rows);
}

TEST(Sharing, CommandsNeverChangeTheirArguments)
{
    // Each command runs on labels x, y and s; afterwards they hold what they held, and
    // changing the result does not reach them either.
    const char* const calls[] = {
        "Type(x)",           "Size(x)",          "Front(x)",          "Back(x)",
        "Sub(x, 1)",         "Sub(x, 0, 2)",     "FullForm(x)",       "Replace(x, 0, y)",
        "Replace(x, 3, y)",  "Insert(x, 1, y)",  "Insert(x, 1, 7)",   "Erase(x, 0)",
        "Erase(x, 0, 2)",    "PushBack(x, y)",   "PushFront(x, y)",   "PopBack(x)",
        "PopFront(x)",       "Front(s)",         "Sub(s, 1)",         "Replace(s, 1, \"Z\")",
        "Insert(s, 1, \"Z\")", "Erase(s, 1)",    "Erase(s, 0, 2)",    "PushBack(s, \"Z\")",
        "PushFront(s, \"Z\")", "PopBack(s)",     "PopFront(s)",       "ForEach(x, '#')",
        "ForEach(x, x, '#2')", "Fold(x, y, '#1')", "FoldList(x, y, '#2')", "Sprintf(\"%s\", x)",
        "Table(2, 'x')",     "x + y",            "x == y",            "(string)x",
    };
    for (const char* call : calls) {
        vxtest::Session t;
        t.runAll({"x = {1, {2, 3}, \"a\"}", "y = {4}", "s = \"abc\""});
        t.run(std::string("r = ") + call);
        // Change every part of the result that could still be shared with an argument.
        t.run("if(Type(r) == 4; for(k = 0; k < Size(r); k++; if(Type(r[k]) == 4 && Size(r[k]) > 0; r[k, 0] = 0;"
              " if(Type(r[k]) == 3; r[k] += \"!\"; r[k] = 0))))");
        t.run("if(Type(r) == 4; r += {0}; if(Type(r) == 3; r += \"!\"))");
        EXPECT_EQ(t.run("x"), "{1, {2, 3}, \"a\"}") << call;
        EXPECT_EQ(t.run("y"), "{4}") << call;
        EXPECT_EQ(t.run("s"), "\"abc\"") << call;
    }
}

TEST(Sharing, FailedChangesLeaveTheTargetAsItWas)
{
    const Case rows[] = {
        {"v = {1, 2}\nw = v\nv[2] = 0", "error: 'OUT OF RANGE' in function \"v[]=\" at pos 1"},
        {"v = {1, 2}\nw = v\nv[2] = 0\nv", "{1, 2}"},
        {"v = {1}\nv[0, 1] = 5\nv", "{1}"},
        {"v = {{1}}\nw = v\nv[0, 0] += \"a\"\nv", "{{1}}"},
        {"v = {1, 2}\nv[0] %= 0\nv", "{1, 2}"},
        {"v = {1}\nv[\"a\"] = 5\nv", "{1}"},
        {"v = {\"a\"}\nv[0]++\nv", "{\"a\"}"},
        {"s = \"ab\"\ns += 1\ns", "\"ab\""},
        {"l = {1}\nl += \"x\"\nl", "{1}"},
        {"x = {1}\nx = Sub(x, 5)\nx", "{1}"},
        {"x = {1}\nx = PushBack(x, 1, 2)\nx", "{1}"},
        {"x = {1}\nx = Fold(x, 0, '#1 + q')\nx", "{1}"},
    };
    runTable(rows);
}

TEST(Sharing, ACommandCopiesOnlyTheTopLevelOfWhatItChanges)
{
    vxtest::Session s;
    s.runAll({"l = {{1}, \"a\"}", "m = l", "l = PushBack(l, 3)"});
    const DataObject& l = s.ev.globalLabels.at("l");
    const DataObject& m = s.ev.globalLabels.at("m");
    EXPECT_NE(l.compound, m.compound);
    EXPECT_EQ(l[0].compound, m[0].compound);
    EXPECT_EQ(l[1].compound, m[1].compound);
    EXPECT_EQ(s.run("l"), "{{1}, \"a\", 3}");
    EXPECT_EQ(s.run("m"), "{{1}, \"a\"}");
}

TEST(Sharing, SwapExchangesWithoutTouchingCopies)
{
    vxtest::Session s;
    DataObject a = s.value("{1, {2}}");
    DataObject b = s.value("\"b\"");
    const DataObject aCopy = a;
    a.swap(b);
    EXPECT_EQ(a.formattedString(1), "\"b\"");
    EXPECT_EQ(b.formattedString(1), "{1, {2}}");
    (*b.getPtrListValue())[1] = DataObject::makeNumber(5);
    EXPECT_EQ(aCopy.formattedString(1), "{1, {2}}");
    EXPECT_EQ(b.formattedString(1), "{1, 5}");
}

TEST(Sharing, DeepValuesNeverOverflowTheStack)
{
    constexpr int depth = 1 << 17;
    const std::string build = "x = {}; for(i = 1; i < " + std::to_string(depth) + "; i++; x = {x}); 0";
    // The text of depth nested lists, with an empty list innermost.
    const std::string shown = std::string(depth, '{') + std::string(depth, '}');
    char name[] = "/tmp/vexmar-deep-XXXXXX";
    const int fd = mkstemp(name);
    ASSERT_GE(fd, 0);
    close(fd);
    const struct {
        std::string input;
        std::string expected;
    } rows[] = {
        {"x", shown},
        {"(string)x == FullForm(x)", "1"},
        {"Size((string)x)", std::to_string(2 * depth)},
        {"Size(Sprintf(\"%s\", x))", "1022"}, // the longest text of one conversion
        {"x == x", "1"},
        {"y = x; y[0, 0] = 1; x == y", "0"},
        {"y = x; y[0, 0] = 1; Size((string)x)", std::to_string(2 * depth)},
        {"PushBack(x, 1) == x", "0"},
        {"Front(x) == x[0]", "1"},
        {"l = {}; l += {x}; l[0] == x", "1"},
        {"WriteData(\"" + std::string(name) + "\", {x})", "0"},
        {"x = 0", "0"},
    };
    onSmallStack([&] {
        vxtest::Session s;
        vxtest::RecordingCallback host;
        s.ev.callback = &host;
        ASSERT_EQ(s.run(build), "0");
        for (const auto& row : rows)
            EXPECT_EQ(s.run(row.input), row.expected) << row.input;
        s.runAll({"x = {}", "for(i = 1; i < 131072; i++; x = {x})", "Print(x)"});
        EXPECT_EQ(host.printed, shown);
        // Too deep for the stored form: refused as a whole, so nothing saves that cannot load.
        std::ostringstream out;
        EXPECT_THROW(s.ev.trySerialize(out), std::length_error);
        EXPECT_FALSE(s.ev.serialize(name));
    });
    std::remove(name);
}

TEST(Sharing, PartsSharedAtEveryLevelAreFreedOnceInConstantStack)
{
    // Each level holds the one below two or three times, beside a text and a pure function:
    // 2^17 levels stand for 2^131072 or more elements in 2^17 blocks.
    constexpr int depth = 1 << 17;
    const std::string levels = "for(i = 0; i < " + std::to_string(depth) + "; i++; ";
    // Reads by stepping down one index at a time; changes through one index list.
    auto down = [&](const char* from, int index, int steps) {
        return std::string("p = ") + from + "; for(k = 0; k < " + std::to_string(steps) + "; k++; p = p[" +
               std::to_string(index) + "]); ";
    };
    const std::string leaf = indices(depth + 1, 0, 0); // the number innermost
    const struct {
        std::string level;
        std::string parts; // index 1 to 3 of a level, the pure function applied to 4
    } shapes[] = {
        {"{x, \"s\", x, '#'}", "{\"s\", {1}, 4}"},
        {"{x, \"t\", x, '# + 1', x}", "{\"t\", {1}, 5}"},
    };
    onSmallStack([&] {
        for (const auto& shape : shapes) {
            const std::string build = "x = {1}; " + levels + "x = " + shape.level + "); ";
            const struct {
                std::string input;
                std::string expected;
            } rows[] = {
                {build + "l = x; " + build + "n = x; l == n", "1"},
                {"m = l; m" + leaf + " = 5; l == m", "0"},
                {down("m", 0, depth) + "p", "{5}"},
                {down("l", 0, depth) + "p", "{1}"},
                // The other parents of the changed part still hold it unchanged.
                {down("m", 0, depth - 1) + "{p[1], p[2], p[3] @ (4)}", shape.parts},
                {down("m", 2, depth) + "p", "{1}"},
                {"l = 0; m = 0; x = 0; p = 0", "0"},
                {down("n", 2, depth) + "p", "{1}"},
                {"ClearAll()", "ClearAll"},
                {build + "0", "0"}, // freed when the session ends
            };
            vxtest::Session s;
            for (const auto& row : rows)
                EXPECT_EQ(s.run(row.input), row.expected) << shape.level << ' ' << row.input.substr(0, 60);
            std::ostringstream out;
            EXPECT_THROW(s.ev.trySerialize(out), std::length_error) << shape.level;
        }
        vxtest::Session s;
        EXPECT_EQ(s.run("Size(Table(131072, 'l = if(# == 1; {1}; {l, l})'))"), "131072");
    });
}

TEST(Sharing, PartsSharedAtEveryLevelShowAndStoreInFull)
{
    const struct {
        const char* build;
        const char* size;
        const char* head;
    } rows[] = {
        {"x = {1}; for(i = 0; i < 12; i++; x = {x, \"s\", x, '#'}); 0", "110568",
         "{{{{{{{{{{{{{1}, s, {1}, <pure function>}, s, {{1}, s,"},
        {"x = {1}; for(i = 0; i < 8; i++; x = {x, \"t\", x, '# + 1', x}); 0", "104963",
         "{{{{{{{{{1}, t, {1}, <pure function>, {1}}, t, {{1}, t"},
    };
    onSmallStack([&] {
        for (const auto& row : rows) {
            vxtest::Session s;
            s.run(row.build);
            EXPECT_EQ(s.run("Size((string)x)"), row.size) << row.build;
            EXPECT_EQ(s.run("Sub((string)x, 0, 54)"), std::string("\"") + row.head + "\"") << row.build;
            std::stringstream state;
            state.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
            s.ev.trySerialize(state);
            vxtest::Session t;
            ASSERT_TRUE(t.ev.tryDeserialize(state));
            t.run("y = x");
            t.run(row.build);
            EXPECT_EQ(t.run("x == y"), "1") << row.build;
            EXPECT_EQ(t.run("Size((string)y)"), row.size) << row.build;
        }
    });
}

TEST(Sharing, ListsOfSharedPartsCompareInTheTimeOfTheirParts)
{
    // 2^64 elements in 64 blocks: each pair of blocks is compared once.
    const Case rows[] = {
        {"l = {1}\nfor(i = 0; i < 64; i++; l = {l, l}); 0\nl == l", "1"},
        {"l = {1}\nfor(i = 0; i < 64; i++; l = {l, l}); 0\nm = l; m[0, 0, 1] = 2; l == m", "0"},
        {"n = 0\nn /= 0\nl = {n}\nfor(i = 0; i < 64; i++; l = {l, l}); 0\nl == l", "0"},
        {"l = {{}}\nfor(i = 0; i < 64; i++; l = {l, l}); 0\nl != {l[0], l[1]}", "0"},
    };
    runTable(rows);
}

// Lists big enough for blocks of their own, off the heap: grown one element at a time, copied
// for a change while the other copy stays, freed so that a later copy can take the freed
// block, and cut back.
TEST(Sharing, BigListsKeepTheirElements)
{
    vxtest::Session s;
    s.run("l = {}; for(i = 0; i < 100000; i++; l += {i}); 0");
    const Case steps[] = {
        {"m = l; m[0] = -1; n = m; n[1] = -2; {l[0], l[1], m[0], m[1], n[0], n[1], n[99999]}",
         "{0, 1, -1, 1, -1, -2, 99999}"},
        {"m = 0; k = n; k[2] = -3; {n[2], k[0], k[1], k[2], k[99999]}", "{2, -1, -2, -3, 99999}"},
        {"j = Erase(k, 10, 99999); {Size(j), j[2], j[9], j[10], k[2], k[99998]}", "{11, -3, 9, 99999, -3, 99998}"},
        {"k = 0; n = PopBack(n); {Size(n), n[1], n[99998]}", "{99999, -2, 99998}"},
        {"Fold(l, 0, '#1 + #2')", "4999950000"},
    };
    for (const Case& step : steps)
        EXPECT_EQ(s.run(step.input), step.expected) << step.input;
}

// A list of many megabytes let go gives its memory back to the system at once: the one
// freed mapping that is kept for the next copy is a small one.
TEST(Sharing, BigListLetGoGivesItsMemoryBack)
{
    const auto resident = [] {
        long pages = 0, residentPages = 0;
        std::ifstream("/proc/self/statm") >> pages >> residentPages;
        return residentPages * sysconf(_SC_PAGESIZE);
    };
    vxtest::Session s;
    const long before = resident();
    s.run("l = Table(5000000, '#'); 0");
    EXPECT_GT(resident(), before + (50L << 20));
    s.run("l = 0");
    EXPECT_LT(resident(), before + (16L << 20));
}

TEST(Sharing, StoredStatesAlwaysLoad)
{
    // The deepest value the stored form holds saves and loads; one level more is refused.
    for (int levels : {serialize::MAX_NESTING - 1, serialize::MAX_NESTING}) {
        vxtest::Session s;
        s.run("x = 1; for(i = 0; i < " + std::to_string(levels) + "; i++; x = {x}); 0");
        std::stringstream state;
        if (levels < serialize::MAX_NESTING) {
            s.ev.trySerialize(state);
            vxtest::Session t;
            ASSERT_TRUE(t.ev.tryDeserialize(state));
            EXPECT_EQ(t.run("x == ::x"), "1");
            EXPECT_EQ(t.run("Size(FullForm(x))"), std::to_string(2 * levels + 1));
        } else {
            EXPECT_THROW(s.ev.trySerialize(state), std::length_error);
        }
    }
}

TEST(Sharing, ParserStopsBeforeASmallStackRunsOut)
{
    const std::string text = std::string(900, '(') + "1" + std::string(900, ')');
    onSmallStack([&] {
        vxtest::Session s;
        const std::string message = s.run(text);
        EXPECT_EQ(message.rfind("error: 'RECURSION LIMIT REACHED' in function \"(\" at pos ", 0), 0u) << message;
        EXPECT_EQ(s.run("1 + 1"), "2");
    });
}
