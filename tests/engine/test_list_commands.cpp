// List and string commands, run through the language.

#include "EvalHelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Vexmar;

namespace {

struct Case {
    std::string input;
    std::string expected; // result with strings quoted, or the error message
};

std::string oor(const char* fn) { return std::string("error: 'OUT OF RANGE' in function \"") + fn + "\" at pos 1"; }
std::string tm(const char* fn) { return std::string("error: 'TYPE MISMATCH' in function \"") + fn + "\" at pos 1"; }

// Each input runs on a fresh evaluator that holds e (EMPTY) and m (a MESSAGE).
void check(const std::vector<Case>& cases)
{
    for (const Case& c : cases) {
        vxtest::Session s;
        s.ev.globalLabels["e"] = DataObject();
        s.ev.globalLabels["m"] = DataObject("msg", DataObject::MESSAGE);
        EXPECT_EQ(s.run(c.input), c.expected) << c.input;
    }
}

TEST(ListCommands, TypeAndSizeOfEveryKind)
{
    check({
        {"Type(\"\")", "3"},
        {"Type({})", "4"},
        {"Type(5)", "2"},
        {"Type('#1')", "5"},
        {"Type(e)", "0"},
        {"Type(m)", "0"},
        {"Type(ClearAll())", "0"},
        {"Size(\"\")", "0"},
        {"Size(\"abc\")", "3"},
        {std::string("Size(\"a\0b\")", 11), "3"}, // bytes, not a C string
        {"Size({{1, 2}, 3})", "2"},
        {"Size({})", "0"},
        {"Size(5)", "1"},
        {"Size(e)", "0"},
        {"Size('#1')", "0"},
        {"Size(m)", "0"},
        {"Size(ClearAll())", "0"},
    });
}

TEST(ListCommands, FrontAndBack)
{
    check({
        {"Front(\"\")", "\"\""},
        {"Front(\"abc\")", "\"a\""},
        {"Back(\"abc\")", "\"c\""},
        {"Back(\"\")", "\"\""},
        {"Front({})", "{}"},
        {"Back({})", "{}"},
        {"Back({1, 2})", "2"},
        {"Front({{1, 2}, 3})", "{1, 2}"},
        {"Back({1, {\"x\"}})", "{\"x\"}"},
        {"Front(5)", "5"},
        {"Back(m)", "msg"},
        {"Back(e)", "<empty>"},
    });
}

TEST(ListCommands, PositionConversion)
{
    check({
        {"Sub(\"hello\", 1.9)", "\"ello\""},
        {"Sub(\"hello\", -0.5)", "\"hello\""},
        {"Sub(\"hello\", 2**32 + 1)", "\"ello\""},
        {"Sub(\"hello\", sqrt(-1))", "\"hello\""},
        {"Sub(\"hello\", 1e30)", "\"hello\""}, // beyond 64 bits: pattern 0
        {"Sub(\"hello\", -1)", oor("Sub")},
        {"Sub(\"hello\", -2147483648)", oor("Sub")},
        // A position that is not a number fails whatever x is, before any range test.
        {"Sub(5, \"1\")", tm("Sub")},
        {"Sub(\"abc\", {1})", tm("Sub")},
        {"Sub({}, 2, \"x\")", tm("Sub")},
        {"Erase(5, \"a\")", tm("Erase")},
        {"Insert(5, \"a\", 1)", tm("Insert")},
        {"Replace(5, e, 1)", tm("Replace")},
    });
}

TEST(ListCommands, Sub)
{
    check({
        {"Sub(\"hello\", 5)", "\"\""},
        {"Sub(\"hello\", 6)", oor("Sub")},
        {"Sub(\"hello\", 0)", "\"hello\""},
        {"Sub({1, 2, 3}, 1)", "{2, 3}"},
        {"Sub({1, 2, 3}, 3)", "{}"},
        {"Sub({1, 2, 3}, 4)", oor("Sub")},
        {"Sub(5, 0)", "5"},
        {"Sub(5, 1)", tm("Sub")},
        {"Sub('#1', 0)", "<pure function>"},
        {"Sub(\"hello\", 1, 3)", "\"el\""},
        {"Sub(\"hello\", 5, 5)", "\"\""},
        {"Sub(\"hello\", 1, 6)", oor("Sub")},
        {"Sub(\"hello\", 0, -1)", oor("Sub")},
        {"Sub(\"hello\", -1, 2)", oor("Sub")},
        {"Sub({1, 2, 3}, 1, 3)", "{2, 3}"},
        {"Sub({1, 2, 3}, 3, 3)", "{}"},
        {"Sub({1, 2, 3}, 2, 1)", oor("Sub")},
        {"Sub({1, {2}, 3}, 1, 2)", "{{2}}"},
        {"Sub({1, 2, 3}, 0, 4)", oor("Sub")},
        // from > to is checked before the kind of x.
        {"Sub(5, 1, 0)", oor("Sub")},
        {"Sub(5, 0, 1)", "5"},
        {"Sub(5, 0, 0)", tm("Sub")},
        {"Sub(5, 1, 1)", tm("Sub")},
    });
}

TEST(ListCommands, FullForm)
{
    check({
        {"FullForm(\"a\")", "\"a\""},
        {"FullForm({\"a\", 1})", "\"{a, 1}\""},
        {"FullForm(1.5)", "\"1.5\""},
        {"FullForm('1+2')", "\"<pure function 1 2 + END_2 >\""}, // quoted inside a call: level 2
        {"FullForm(m)", "\"msg\""},
        {"FullForm(e)", "\"<empty>\""},
        {"SetHexFormat(); FullForm({255})", "\"{0xff}\""},
    });
}

TEST(ListCommands, Replace)
{
    check({
        {"Replace(\"hello\", 1, \"XY\")", "\"hXYlo\""},
        {"Replace(\"abc\", 2, \"XYZ\")", "\"abXYZ\""},
        {"Replace(\"abc\", 3, \"XY\")", "\"abcXY\""},
        {"Replace(\"abc\", 0, \"\")", "\"abc\""},
        {"Replace(\"abc\", 4, \"X\")", oor("Replace")},
        {"Replace(\"abc\", 1, 5)", tm("Replace")},
        {"Replace(\"abc\", 4, 5)", oor("Replace")}, // the range comes first
        {"Replace({1, 2, 3}, 1, {7, 8, 9})", "{1, 7, 8, 9}"},
        {"Replace({1, 2, 3}, 0, {7})", "{7, 2, 3}"},
        {"Replace({1, 2}, 2, 5)", "{1, 2, 5}"},
        {"Replace({1, 2}, 2, {5, 6})", "{1, 2, 5, 6}"},
        {"Replace({1, 2}, 0, {})", "{1, 2}"},
        {"Replace({1, 2}, 0, \"a\")", "{\"a\", 2}"},
        {"Replace({1, 2}, 1, {{3}})", "{1, {3}}"},
        {"Replace({1, 2}, 3, 5)", oor("Replace")},
        {"Replace(5, 0, \"a\")", "\"a\""},
        {"Replace(5, 0, {1})", "{1}"},
        {"Replace(e, 0, 7)", "7"},
        {"Replace(5, 1, \"a\")", tm("Replace")},
    });
}

TEST(ListCommands, Insert)
{
    check({
        {"Insert(\"abc\", 3, \"d\")", "\"abcd\""},
        {"Insert(\"abc\", 0, \"XY\")", "\"XYabc\""},
        {"Insert(\"abc\", 1, \"XY\")", "\"aXYbc\""},
        {"Insert(\"abc\", 4, \"d\")", oor("Insert")},
        {"Insert(\"abc\", 1, 5)", tm("Insert")},
        {"Insert(\"abc\", 4, 5)", oor("Insert")},
        {"Insert({1, 2}, 1, {7, 8})", "{1, 7, 8, 2}"},
        {"Insert({1, 2}, 1, 7)", "{1, 7, 2}"},
        {"Insert({1, 2}, 2, \"x\")", "{1, 2, \"x\"}"},
        {"Insert({1, 2}, 0, {})", "{1, 2}"},
        {"Insert({}, 0, {{1}})", "{{1}}"},
        {"Insert({1, 2}, 3, 7)", oor("Insert")},
        {"Insert(5, 0, 1)", tm("Insert")},
        {"Insert(m, 0, \"a\")", tm("Insert")},
    });
}

TEST(ListCommands, Erase)
{
    check({
        {"Erase(\"abc\", 2)", "\"ab\""},
        {"Erase(\"abc\", 0)", "\"bc\""},
        {"Erase(\"abc\", 3)", oor("Erase")},
        {"Erase(\"\", 0)", oor("Erase")},
        {"Erase({1, 2, 3}, 1)", "{1, 3}"},
        {"Erase({1, 2, 3}, 3)", oor("Erase")},
        {"Erase(5, 0)", tm("Erase")},
        {"Erase(\"abc\", 1, 1)", "\"abc\""},
        {"Erase(\"abc\", 0, 3)", "\"\""},
        {"Erase(\"abcde\", 1, 3)", "\"ade\""},
        {"Erase(\"abc\", 0, 4)", oor("Erase")},
        {"Erase({1, 2, 3, 4}, 1, 3)", "{1, 4}"},
        {"Erase({1, 2, 3}, 0, 3)", "{}"},
        {"Erase({1, 2, 3}, 2, 1)", oor("Erase")},
        {"Erase(5, 1, 0)", oor("Erase")},
        {"Erase(5, 0, 0)", tm("Erase")},
    });
}

TEST(ListCommands, PushAndPop)
{
    check({
        {"PushBack({1}, {2})", "{1, {2}}"},
        {"Size(PushBack({1}, {2}))", "2"},
        {"PushBack({}, 1)", "{1}"},
        {"PushBack(\"ab\", \"c\")", "\"abc\""},
        {"PushFront(\"ab\", \"c\")", "\"cab\""},
        {"PushFront({1, 2}, {0})", "{{0}, 1, 2}"},
        {"PushBack(\"ab\", 1)", tm("PushBack")},
        {"PushFront(\"ab\", {})", tm("PushFront")},
        {"PushBack(5, 1)", tm("PushBack")},
        {"PushFront(m, \"a\")", tm("PushFront")},
        {"PopBack(\"abc\")", "\"ab\""},
        {"PopFront(\"abc\")", "\"bc\""},
        {"PopBack(\"\")", "\"\""},
        {"PopFront(\"\")", "\"\""},
        {"PopBack({1, 2, 3})", "{1, 2}"},
        {"PopFront({{1}, 2})", "{2}"},
        {"PopBack({})", "{}"},
        {"PopFront({})", "{}"},
        {"PopBack(5)", tm("PopBack")},
        {"PopFront(5)", tm("PopFront")},
        {"PopBack(m)", tm("PopBack")},
    });
}

// Commands return changed copies: the label they read keeps its value, also when they fail.
TEST(ListCommands, ArgumentsAreNeverChanged)
{
    const char* calls[] = {
        "Replace(l, 0, 9)", "Replace(l, 1, {7, 8, 9})", "Insert(l, 1, {7})", "Erase(l, 0)",
        "Erase(l, 0, 2)",   "PushBack(l, l)",           "PushFront(l, 0)",   "PopBack(l)",
        "PopFront(l)",      "Sub(l, 1)",                "Front(l)",          "Replace(l, 9, 1)",
    };
    for (const char* call : calls) {
        vxtest::Session s;
        s.run("l = {1, {2, 3}, \"x\"}");
        s.run(call);
        EXPECT_EQ(s.run("l"), "{1, {2, 3}, \"x\"}") << call;
    }
    const char* stringCalls[] = {
        "Replace(t, 1, \"XY\")", "Insert(t, 0, \"a\")", "Erase(t, 1)",  "PushBack(t, t)",
        "PopFront(t)",           "Replace(t, 1, 5)",    "Sub(t, 1, 2)",
    };
    for (const char* call : stringCalls) {
        vxtest::Session s;
        s.run("t = \"abc\"");
        s.run(call);
        EXPECT_EQ(s.run("t"), "\"abc\"") << call;
    }
}

// Results own their parts: changing the result leaves x and y alone.
TEST(ListCommands, ResultsAreDeepCopies)
{
    vxtest::Session s;
    EXPECT_EQ(s.run("a = {{1}}; b = PushBack(a, a); b[0, 0] = 5; b[1, 0] = 6; {a, b}"), "{{{1}}, {{5}, {6}}}");
    EXPECT_EQ(s.run("c = Front(a); c[0] = 9; a"), "{{1}}");
}

} // namespace
