// List and string commands, run through the language.

#include "EvalHelper.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

using namespace Vexmar;

namespace {

// One row of a table: the input as typed and the exact text it must give back. The fields are
// std::string, so an input may hold a NUL byte, as the Size row built with an explicit length of
// 11 does.
struct Case {
    std::string input;
    std::string expected; // result with strings quoted, or the error message
};

// Builds the out-of-range text for a command whose call opens the input, so the position is always
// 1. For example, oor("Sub") gives error: 'OUT OF RANGE' in function "Sub" at pos 1.
std::string oor(const char* fn) { return std::string("error: 'OUT OF RANGE' in function \"") + fn + "\" at pos 1"; }
// Builds the matching type-mismatch text. It has no argument number, because the list commands
// report it without one.
std::string tm(const char* fn) { return std::string("error: 'TYPE MISMATCH' in function \"") + fn + "\" at pos 1"; }

// Each input runs on a fresh evaluator that holds e (EMPTY) and m (a MESSAGE).
void check(const std::vector<Case>& cases)
{
    // Each case gets its own session, so labels and formats that one input sets cannot reach the
    // next.
    for (const Case& c : cases) {
        vxtest::Session s;
        // A default-built DataObject is the EMPTY value. It goes straight into the global labels
        // before the run, so every input can name e.
        s.ev.globalLabels["e"] = DataObject();
        // m prints bare as msg; the rows show it counts as type 0 with size 0.
        s.ev.globalLabels["m"] = DataObject("msg", DataObject::MESSAGE);
        // Streaming the input into the message makes a failing row name itself.
        EXPECT_EQ(s.run(c.input), c.expected) << c.input;
    }
}

// The type codes the rows pin down are 0 for empty, message and the result of ClearAll, 2 for a
// number, 3 for a string, 4 for a list and 5 for a pure function. Size counts a string's bytes and
// a list's top-level elements, gives 1 for a number and 0 for the rest.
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

// On an empty string or list, Front and Back give an empty value of the same kind instead of an
// error. On anything that is not a string or list they give x itself.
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

// The rows trace how a number becomes a position. A fraction is cut toward zero, so 1.9 becomes 1
// and -0.5 becomes 0. NaN becomes 0. 2**32 + 1 acts as 1, so only the low 32 bits count. A
// negative result is out of range.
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

// Sub(x, from) keeps everything from position from onward. A from equal to the size gives an empty
// value, and size + 1 is out of range. Sub(x, from, to) keeps [from, to), so "hello", 1, 3 gives
// "el". A number passes only as the whole range 0 or 0 to 1.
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

// FullForm returns the printed form as a string, so strings inside a list lose their quotes: {"a",
// 1} becomes "{a, 1}". A hex format set earlier in the same input carries into the text.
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

// Replace overwrites from the position on and grows past the end when needed: "abc", 2, "XYZ"
// gives "abXYZ". The position may equal the size, which appends, but not exceed it. A list value
// spreads its elements, while any other value fills one element. On a non-container only position
// 0 works, and the result is the new value.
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

// Insert puts the value before the position, which may go up to the size. A list value spreads, so
// {{1}} inserts {1}. A string takes only a string. A number or message fails even at position 0.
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

// Erase(x, i) removes one element, and i must lie below the size, so an empty string fails at 0.
// Erase(x, from, to) removes [from, to): "abcde", 1, 3 gives "ade". from equal to to removes
// nothing.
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

// On a list, a push adds y as one element, so PushBack({1}, {2}) has size 2. On a string, y must
// be a string and is joined on. Pops on an empty value give it back empty; non-containers fail.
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
    // The list includes a failing call, Replace(l, 9, 1), and calls that pass l twice, so the
    // error path and self-use are both checked.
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
    // The same check on a string label. Replace(t, 1, 5) fails with a type mismatch.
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
    // b holds two copies of a. Writing into b[0, 0] and b[1, 0] must change neither a nor the
    // other copy.
    EXPECT_EQ(s.run("a = {{1}}; b = PushBack(a, a); b[0, 0] = 5; b[1, 0] = 6; {a, b}"), "{{{1}}, {{5}, {6}}}");
    // Front hands out the element {1} as its own value, so writing c[0] leaves a as it was.
    EXPECT_EQ(s.run("c = Front(a); c[0] = 9; a"), "{{1}}");
}

// A result that goes back to the label the command read changes the label's value in place;
// the label keeps its value on an error, and values that share it are never changed.
TEST(ListCommands, ResultBackToItsLabel)
{
    // Each row runs several lines in one session, and the expected text is that of the last line,
    // so the Erase error's pos 5 counts from the start of its own line. q = p and l = {p} must
    // keep the old value. Insert(p, Size(p), Size(p)) must read p before it changes.
    vxtest::runTable({
        {"p = {1, 2}\nq = p\np = PushBack(p, 3)\n{p, q}", "{{1, 2, 3}, {1, 2}}"},
        {"p = {1, 2}\np = Insert(p, Size(p), Size(p))\np", "{1, 2, 2}"},
        {"p = {1, 2}\np = PushBack(p, p)\np = PushFront(p, p)\np",
         "{{1, 2, {1, 2}}, 1, 2, {1, 2}}"},
        {"p = {1, 2}\np = Erase(p, 5)\np", "{1, 2}"},
        {"p = {1, 2}\np = Erase(p, 5)", "error: 'OUT OF RANGE' in function \"Erase\" at pos 5"},
        {"p = \"ab\"\np = PushBack(p, 1)\np", "\"ab\""},
        {"p = \"ab\"\np = Insert(p, 3, \"x\")\np", "\"ab\""},
        {"p = {1}\np = Replace(p, {}, 2)\np", "{1}"},
        {"p = \"abc\"\nq = p\np = Replace(p, 1, \"XYZ\")\np = PopFront(p)\n{p, q}", "{\"XYZ\", \"abc\"}"},
        {"f(x) = (x = PushBack(x, 9), x)\np = {1}\n{f(p), p}", "{{1, 9}, {1}}"},
        {"p = {1}\ng() = (p = PushBack(p, 2), p)\n{g(), p}", "{{1, 2}, {1}}"},
        {"p = {}\nfor(i = 0; i < 5; i++; p = PushFront(p, i))\nwhile(Size(p) > 2; p = PopBack(p))\np", "{4, 3}"},
        {"p = {1, 2, 3}\nl = {p}\np = Erase(p, 0, 2)\n{p, l}", "{{3}, {{1, 2, 3}}}"},
    });
}

// What nothing else holds is changed where it lies: the label keeps its part. (Each input
// ends in 0, so that "out" does not share the list.)
TEST(ListCommands, ResultBackToItsLabelKeepsItsPart)
{
    const char* changes[] = {"p = PushBack(p, 9)", "p = PopBack(p)", "p = PopFront(p)", "p = Erase(p, 0)",
                             "p = Insert(p, 1, 5)", "p = Replace(p, 0, 4)", "p = PushFront(p, 1)"};
    for (const char* change : changes) {
        vxtest::Session s;
        // The round trip leaves p at {1, 2, 3, 4}, but in a part the commands built.
        s.run("p = {1, 2, 3, 4}; p = PopBack(PushBack(p, 0)); 0");
        // The address of p's part before the change. An equal address afterwards proves the
        // command changed the value where it lies.
        const void* part = s.ev.globalLabels["p"].compound;
        s.run(change + std::string("; 0"));
        EXPECT_EQ(s.ev.globalLabels["p"].compound, part) << change;
    }
}

// The in-place path against the copying one: random sequences of commands, run as
// p = Cmd(p, ...) on one evaluator and as t = Cmd(p, ...), p = t on another, with a copy q
// of p taken now and then, must give the same values and the same errors at every step.
TEST(ListCommands, InPlaceMatchesCopiesOnRandomSequences)
{
    // In a command, '#' marks a position and '%' marks a value, filled from the two tables below.
    const char* commands[] = {"PushBack(p, %)", "PushFront(p, %)", "PopBack(p)",       "PopFront(p)",
                              "Insert(p, #, %)", "Erase(p, #)",    "Erase(p, #, #)",   "Replace(p, #, %)"};
    // Positions include edge cases: Size(p) + 1 and -1 are out of range, and "x" is a type
    // mismatch.
    const char* positions[] = {"0", "1", "2", "Size(p)", "Size(p) - 1", "Size(p) + 1", "-1", "\"x\""};
    // p and q let a command receive the label it changes, or a value that shares it.
    const char* values[] = {"7", "\"z\"", "\"\"", "{}", "{8, 9}", "p", "q", "Sub(p, 0, 0)"};
    const char* starts[] = {"{1, 2, 3}", "\"abc\"", "{}", "\"\"", "{{1}, \"s\"}"};
    // A fixed seed makes every run draw the same sequences, so a failure can be replayed.
    std::mt19937 random(37);
    const auto pick = [&](const auto& table) { return std::string(table[random() % std::size(table)]); };
    // 200 runs of 12 steps each, every run starting from a random value of either kind.
    for (int run = 0; run < 200; ++run) {
        vxtest::Session inPlace, copying;
        const std::string start = "p = " + pick(starts) + "; q = p";
        inPlace.run(start);
        copying.run(start);
        for (int step = 0; step < 12; ++step) {
            std::string call = pick(commands);
            // Placeholders are filled from the left. No table entry holds '#' or '%', so the loop
            // ends once all are replaced.
            for (size_t at; (at = call.find_first_of("#%")) != std::string::npos;)
                call.replace(at, 1, call[at] == '#' ? pick(positions) : pick(values));
            // The in-place session assigns the result straight back to p. The copying one goes
            // through t, so the command never writes to the label it read.
            const std::string inPlaceResult = inPlace.run("p = " + call);
            EXPECT_EQ(inPlaceResult, copying.run("t = " + call + "; p = t")) << call;
            // In about one step in four, p is copied into q in both sessions, so later in-place
            // changes must leave a value that shares p alone.
            if (random() % 4 == 0) {
                inPlace.run("q = p");
                copying.run("q = p");
            }
            // ASSERT ends the test at the first difference, since every later step would differ as
            // well.
            ASSERT_EQ(inPlace.run("{p, q}"), copying.run("{p, q}")) << call;
        }
    }
}

} // namespace
