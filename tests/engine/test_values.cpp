// Values: construction, copies, text forms, indexing, addition and equality.

#include "DataObject.h"
#include "ErrBase.h"
#include "IntConv.h"
#include "Token.h"
#include "Values.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <sstream>

using namespace Vexmar;

namespace {

using vxtest::list;
using vxtest::message;
using vxtest::num;
using vxtest::str;

// Makes a PUREFUNC value and appends the tokens to its token list in the given order.
DataObject pureFunc(std::initializer_list<Token> tokens)
{
    DataObject f(DataObject::PUREFUNC);
    for (const Token& t : tokens)
        f.getPtrPureFuncValue()->push_back(t);
    return f;
}
Token ident(const std::string& name)
{
    Token t(IDENT, 1);
    t.text = name;
    return t;
}
Token value(const DataObject& v)
{
    Token t(VALUE, 1);
    t.value = v;
    return t;
}

// Runs f and returns the message of the ErrMathInternal it throws, or "no error".
template <class F> std::string mathError(F f)
{
    try {
        f();
    } catch (const ErrMathInternal& e) {
        return e.operation + ": " + e.message;
    }
    return "no error";
}

const double NaN = std::numeric_limits<double>::quiet_NaN();

} // namespace

// Flags 1 quotes strings without escaping the quotes inside them. Flags 2 prints a pure function's
// tokens, each followed by a space, as in "<pure function #1 2 * >". Plain string conversion gives
// the flags 0 form.
TEST(Values, TextForms)
{
    Token star('*', 3);
    const struct {
        DataObject v;
        std::string flags0, flags1, flags2;
    } rows[] = {
        {DataObject(), "<empty>", "<empty>", "<empty>"},
        {DataObject(DataObject::NUMBER), "0", "0", "0"},
        {num(2.5), "2.5", "2.5", "2.5"},
        {str("say \"hi\"\\"), "say \"hi\"\\", "\"say \"hi\"\\\"", "say \"hi\"\\"},
        {list({num(1), str("x"), list({})}), "{1, x, {}}", "{1, \"x\", {}}", "{1, x, {}}"},
        {list({list({list({})})}), "{{{}}}", "{{{}}}", "{{{}}}"},
        {message("function defined"), "function defined", "function defined", "function defined"},
        {pureFunc({ident("#1"), value(num(2)), star}), "<pure function>", "<pure function>",
         "<pure function #1 2 * >"},
        {pureFunc({}), "<pure function>", "<pure function>", "<pure function >"},
        {list({pureFunc({value(str("s"))})}), "{<pure function>}", "{<pure function>}", "{<pure function \"s\" >}"},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.v.formattedString(0), r.flags0);
        EXPECT_EQ(r.v.formattedString(1), r.flags1);
        EXPECT_EQ(r.v.formattedString(2), r.flags2);
        EXPECT_EQ(std::string(r.v), r.flags0);
    }
}

// A text cut at a limit is the full text's beginning, whatever piece the cut falls in.
TEST(Values, CutTextIsTheBeginningOfTheFullText)
{
    Token star('*', 3);
    // format_number is shared by every value, so the rows change it and the saved format is put
    // back at the end.
    const std::string saved = DataObject::format_number;
    const struct {
        const char* format;
        DataObject v;
        unsigned flags;
        std::string text;
    } rows[] = {
        {"%.12g", DataObject(), 0, "<empty>"},
        {"%.12g", num(-2.5e-300), 1, "-2.5e-300"},
        {"%.12e", list({num(1), num(-0.0)}), 0, "{1.000000000000e+000, -0.000000000000e+000}"},
        {"0x%x", list({num(255), num(-1)}), 0, "{0xff, 0xffffffff}"},
        {"0b%b", list({num(5)}), 0, "{0b101}"},
        {"<%g>", list({num(1), num(2)}), 0, "{<1>, <2>}"},
        {"%.12g", str(std::string("q\"\\\0\n", 5)), 1, std::string("\"q\"\\\0\n\"", 7)},
        {"%.12g", str(std::string("q\"\\\0\n", 5)), 0, std::string("q\"\\\0\n", 5)},
        {"%.12g", str(""), 1, "\"\""},
        {"%.12g", list({}), 0, "{}"},
        {"%.12g", list({list({}), list({list({})}), list({str("a, b"), str("")})}), 1,
         "{{}, {{}}, {\"a, b\", \"\"}}"},
        {"%.12g", list({message("note"), DataObject(), pureFunc({ident("#1"), value(num(2)), star})}), 2,
         "{note, <empty>, <pure function #1 2 * >}"},
        {"%.12g", list({pureFunc({value(str("s"))}), pureFunc({})}), 1, "{<pure function>, <pure function>}"},
        {"%.12g", list({pureFunc({value(str("s"))}), pureFunc({})}), 2,
         "{<pure function \"s\" >, <pure function >}"},
        {"%.12g", message("function defined"), 1, "function defined"},
    };
    for (const auto& r : rows) {
        DataObject::format_number = r.format;
        const std::string whole = r.v.formattedString(r.flags);
        EXPECT_EQ(whole, r.text);
        // Every limit from 0 to one past the length must give the prefix of that length, with cut
        // true exactly when something was left out. For "<empty>" (7 chars), limits 7 and 8 both
        // give the whole text with cut false.
        for (size_t limit = 0; limit <= r.text.size() + 1; ++limit) {
            bool cut = false;
            EXPECT_EQ(r.v.formattedString(r.flags, limit, &cut), r.text.substr(0, limit)) << r.text << " " << limit;
            EXPECT_EQ(cut, limit < r.text.size()) << r.text << " " << limit;
        }
        // npos counts as no limit.
        EXPECT_EQ(r.v.formattedString(r.flags, std::string::npos), r.text);
        // Taken in small steps, the pieces join to the whole text.
        for (size_t step = 1; step <= 3; ++step) {
            ValueText walk(r.v, r.flags);
            std::string joined;
            // Each take appends until joined reaches upTo. The loop goes on while a take filled a
            // whole step and stops at the first short one, which ends the text. With step 3 on
            // "{}", joined holds 2 chars, 2 + 3 is not 6, and the walk stops.
            for (size_t upTo = step; joined.size() + step == upTo; upTo += step)
                walk.take(joined, upTo);
            EXPECT_EQ(joined, r.text) << step;
        }
    }
    DataObject::format_number = saved;
}

// Shared parts make a list 2^60 elements wide in 61 blocks: its cut text is made in no time
// and the little memory it shows.
TEST(Values, CutTextOfAListWiderThanMemory)
{
    DataObject l = list({str("x\"")});
    for (int i = 0; i < 60; ++i)
        l = list({l, l});
    bool cut = false;
    // Once the cut comes after 1022 characters, the full text of 2^60 leaves is never built.
    const std::string text = l.formattedString(1, 1022, &cut);
    EXPECT_TRUE(cut);
    ASSERT_EQ(text.size(), 1022u);
    // The same beginning written out by a plain recursion that stops past the cut.
    std::string expected;
    const std::function<void(int)> write = [&](int depth) {
        // This stop keeps the plain recursion from walking 2^60 leaves. It appends only until the
        // prefix passes the cut.
        if (expected.size() > 1022)
            return;
        if (depth == 0) {
            expected += "{\"x\"\"}";
            return;
        }
        expected += '{';
        write(depth - 1);
        expected += ", ";
        write(depth - 1);
        expected += '}';
    };
    write(60);
    EXPECT_EQ(text, expected.substr(0, 1022));
    // The 61 braces are the 60 doublings plus the leaf's own list. The leaf prints as {"x""}, 6
    // characters, because flags 1 adds outer quotes only. 61 + 14 = 75.
    EXPECT_EQ(text.substr(0, 75), std::string(61, '{') + "\"x\"\"}, {\"x\"\"}}");
    // A limit of 0 gives empty text and still reports the cut.
    EXPECT_EQ(l.formattedString(0, 0, &cut), "");
    EXPECT_TRUE(cut);

    // Wide enough to hold its whole text, a list cut anywhere gives that text's beginning.
    DataObject m = list({num(1)});
    for (int i = 0; i < 12; ++i)
        m = list({m, m});
    const std::string whole = m.formattedString(0);
    // 4096 leaves of 3 characters, plus 4095 inner lists of two braces and one ", " each, make
    // 28668 characters.
    ASSERT_EQ(whole.size(), 4096u * 3 + 4095u * 4); // 4096 times {1}, braces and ", " between
    for (size_t limit : {size_t(1), size_t(1022), whole.size() - 1, whole.size(), whole.size() + 1}) {
        EXPECT_EQ(m.formattedString(0, limit, &cut), whole.substr(0, limit));
        EXPECT_EQ(cut, limit < whole.size());
    }
}

TEST(Values, StreamOutputQuotesAndKeepsZeroBytes)
{
    // The string holds a zero byte. Stream output quotes it and keeps all 3 bytes, for 5 in all.
    DataObject s = str(std::string("a\0b", 3));
    std::ostringstream out;
    out << s;
    EXPECT_EQ(out.str(), std::string("\"a\0b\"", 5));
}

TEST(Values, CopiesAreDeepAndAssignmentIsSafe)
{
    DataObject inner = list({num(1), str("two")});
    DataObject outer = list({inner, pureFunc({value(str("v"))})});
    DataObject copy = outer;
    (*copy.getPtrListValue())[0].getPtrListValue()->push_back(num(3));
    EXPECT_EQ(outer.formattedString(0), "{{1, two}, <pure function>}");
    EXPECT_EQ(copy.formattedString(0), "{{1, two, 3}, <pure function>}");

    // A list assigned one of its own elements keeps a valid copy of that element.
    DataObject v = list({list({num(7), num(8)}), num(9)});
    // The source is an element owned by v itself. The value must survive v's old list being
    // released.
    v = v[0];
    EXPECT_EQ(v.formattedString(0), "{7, 8}");
    const DataObject& self = v;
    v = self;
    EXPECT_EQ(v.formattedString(0), "{7, 8}");

    DataObject a = str("a"), b = num(4);
    // swap exchanges kinds as well as contents.
    a.swap(b);
    EXPECT_EQ(a.formattedString(1), "4");
    EXPECT_EQ(b.formattedString(1), "\"a\"");
}

TEST(Values, DeleteCompound)
{
    DataObject n = num(5);
    try {
        // On a number, deleteCompound throws ErrInternal and leaves the kind and the number as
        // they were.
        n.deleteCompound();
        FAIL() << "no error";
    } catch (ErrInternal& e) {
        EXPECT_STREQ(e.GetErrorMessage(), "error: 'internal error' at line 101 in module DataObject");
    }
    EXPECT_EQ(n.did, DataObject::NUMBER);
    EXPECT_EQ(n.number, 5);

    DataObject s = str("x");
    // On a string it releases the content and leaves an EMPTY value with a null compound.
    s.deleteCompound();
    EXPECT_EQ(s.did, DataObject::EMPTY);
    EXPECT_EQ(s.compound, nullptr);
}

TEST(Values, ConversionAndIndexing)
{
    EXPECT_EQ(double(num(3)), 3);
    // Only numbers convert to double. The text "1" and an empty value both throw with operation
    // "double".
    EXPECT_EQ(mathError([] { (void)double(str("1")); }), "double: TYPE MISMATCH");
    EXPECT_EQ(mathError([] { (void)double(DataObject()); }), "double: TYPE MISMATCH");

    DataObject three = list({num(1), num(2), num(3)});
    // Indexing a list returns a reference into its own storage.
    EXPECT_EQ(&three[2], &(*three.getPtrListValue())[2]);
    for (DataObject single : {num(5), str("t"), pureFunc({})}) {
        // A value that is not a list acts as a one-element list: [0] is the value itself and [1]
        // is out of range.
        EXPECT_EQ(&single[0], &single);
        EXPECT_EQ(mathError([&] { (void)single[1]; }), "index: OUT OF RANGE");
    }
    EXPECT_EQ(mathError([&] { (void)three[3]; }), "index: OUT OF RANGE");
    // 0xFFFFFFFF is rejected as out of range and does not wrap.
    EXPECT_EQ(mathError([&] { (void)three[0xFFFFFFFFu]; }), "index: OUT OF RANGE");
}

// The integer conversions at their bounds: toward zero, and the lowest integer for every
// number out of range, infinite or NaN.
TEST(Values, IntegerConversionsAtTheirBounds)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x;
        int32_t t32;
        int64_t t64;
        uint32_t bits;
    } rows[] = {
        {0.0, 0, 0, 0},
        {-0.9, 0, 0, 0},
        {2.9, 2, 2, 2},
        {-2.9, -2, -2, 0xFFFFFFFEu},
        {2147483647.9, INT32_MAX, 2147483647, 0x7FFFFFFFu},
        {2147483648.0, INT32_MIN, 2147483648, 0x80000000u},
        {-2147483648.9, INT32_MIN, -2147483648, 0x80000000u},
        {-2147483649.0, INT32_MIN, -2147483649, 0x7FFFFFFFu},
        {4294967296.0 + 5, INT32_MIN, 4294967301, 5},
        {9223372036854774784.0, INT32_MIN, 9223372036854774784, 0xFFFFFC00u},
        {9223372036854775808.0, INT32_MIN, INT64_MIN, 0},
        {-9223372036854775808.0, INT32_MIN, INT64_MIN, 0},
        {-9223372036854777856.0, INT32_MIN, INT64_MIN, 0},
        {inf, INT32_MIN, INT64_MIN, 0},
        {-inf, INT32_MIN, INT64_MIN, 0},
        {nan, INT32_MIN, INT64_MIN, 0},
    };
    // In every row, bits is the low 32 bits of t64. For example, -2147483649 gives 0x7FFFFFFF,
    // 4294967301 gives 5, and 2^63 - 1024 gives 0xFFFFFC00. Past the int64 range, INT64_MIN leaves
    // 0.
    for (const auto& r : rows) {
        EXPECT_EQ(trunc32(r.x), r.t32) << r.x;
        EXPECT_EQ(trunc64(r.x), r.t64) << r.x;
        EXPECT_EQ(pattern32(r.x), r.bits) << r.x;
    }
}

TEST(Values, Addition)
{
    // Strings join, and lists append the right list's elements, so the inner {} stays one element.
    // Numbers add. Any other pairing throws TYPE MISMATCH under the operation name "double".
    EXPECT_EQ((str("ab") + str("cd")).formattedString(1), "\"abcd\"");
    EXPECT_EQ((list({num(1)}) + list({num(2), list({})})).formattedString(0), "{1, 2, {}}");
    EXPECT_EQ((num(0.5) + num(2)).formattedString(0), "2.5");
    const struct {
        DataObject a, b;
    } mismatches[] = {
        {num(1), str("x")}, {str("x"), list({})}, {list({}), num(1)},
        {DataObject(), DataObject()}, {message("m"), message("m")}, {pureFunc({}), num(1)},
    };
    for (const auto& m : mismatches)
        EXPECT_EQ(mathError([&] { (void)(m.a + m.b); }), "double: TYPE MISMATCH");
}

TEST(Values, Equality)
{
    // e, m and nan are named so that a row compares one object with itself. Empty values, messages
    // and NaN are unequal even then, and so is any list holding them. 0 equals -0.
    DataObject e, m = message("m"), nan = num(NaN);
    const struct {
        const DataObject &a, &b;
        bool equal;
    } rows[] = {
        {num(1), num(1), true},
        {num(0.0), num(-0.0), true},
        {nan, nan, false},
        {num(1), str("1"), false},
        {num(1), list({num(1)}), false},
        {str("ab"), str("ab"), true},
        {str("ab"), str("abc"), false},
        {str(std::string("a\0b", 3)), str(std::string("a\0c", 3)), false},
        {list({}), list({}), true},
        {list({num(1), num(2)}), list({num(2), num(1)}), false},
        {list({num(1)}), list({num(1), num(2)}), false},
        {list({list({str("x")})}), list({list({str("x")})}), true},
        {e, e, false},
        {m, m, false},
        {list({m}), list({m}), false},
        {list({nan}), list({nan}), false},
        {pureFunc({ident("#"), value(num(1))}), pureFunc({ident("#"), value(num(1))}), true},
        {pureFunc({ident("#")}), pureFunc({ident("#"), value(num(1))}), false},
    };
    for (const auto& r : rows) {
        EXPECT_EQ(r.a == r.b, r.equal) << r.a.formattedString(1) << " == " << r.b.formattedString(1);
        EXPECT_EQ(r.a != r.b, !r.equal) << r.a.formattedString(1) << " != " << r.b.formattedString(1);
    }
}

TEST(Values, MovesLeaveTheSourceEmpty)
{
    DataObject a = str("moved");
    DataObject b(std::move(a));
    // Moving leaves the source EMPTY, and the value can be moved back.
    EXPECT_EQ(a.did, DataObject::EMPTY);
    EXPECT_EQ(b.formattedString(0), "moved");
    a = std::move(b);
    EXPECT_EQ(a.formattedString(0), "moved");
}
