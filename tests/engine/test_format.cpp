// printf-style formatting of values, number formats and itoa.

#include "DataObject.h"
#include "ErrBase.h"
#include "Values.h"
#include "itoa.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

using namespace Vexmar;

namespace {

using vxtest::list;
using vxtest::message;
using vxtest::num;
using vxtest::str;

// INF and NaN feed the infinity and NaN rows below; this NaN is a quiet one with the sign bit
// clear, and the negative NaN is built from it with copysign where it is needed.
const double INF = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

// Names for sprintf's second argument. In single mode the one value feeds every conversion, so "%g
// = 0x%X" prints 255 twice. In multiple mode each conversion takes the next element in order.
constexpr bool SINGLE = true;
constexpr bool MULTIPLE = false;

// One table row. Because run turns a thrown ErrMathInternal into text, a row can expect either
// formatted output or an error such as "index: OUT OF RANGE".
struct Row {
    std::string format;
    bool single;
    DataObject value;
    std::string expected; // the text, or "operation: message" of the error thrown
};

// The text, or "operation: message" of the ErrMathInternal thrown.
std::string run(const DataObject& value, const std::string& format, bool single)
{
    // Only ErrMathInternal is caught and turned into text; any other exception leaves the test and
    // fails it.
    try {
        return value.sprintf(format, single);
    } catch (const ErrMathInternal& e) {
        return e.operation + ": " + e.message;
    }
}

// EXPECT_EQ rather than ASSERT_EQ, so one wrong row does not hide the rows after it; the failure
// message names the format and the mode.
void check(const std::vector<Row>& rows)
{
    for (const Row& r : rows)
        EXPECT_EQ(run(r.value, r.format, r.single), r.expected)
            << "format \"" << r.format << "\" " << (r.single ? "single" : "multiple");
}

// blanks and zeros build the long expected paddings of the 1022-character rows.
std::string blanks(size_t n) { return std::string(n, ' '); }
std::string zeros(size_t n) { return std::string(n, '0'); }

// Every test starts without PRINTF_EXPONENT_DIGITS and in the standard number
// format; both are put back afterwards.
class Format : public ::testing::Test {
protected:
    // Unsetting the variable makes the three-digit exponent rows hold whatever the outer
    // environment sets. format_number is a static shared by every DataObject, so it is reset to
    // STD_FORMAT before each test.
    void SetUp() override
    {
        // The pointer from getenv can be invalidated by a later setenv or unsetenv, so the value
        // is copied into savedEnv at once.
        if (const char* v = std::getenv(ENV))
            savedEnv = v;
        unsetenv(ENV);
        savedFormat = DataObject::format_number;
        DataObject::format_number = DataObject::STD_FORMAT;
    }
    // TearDown puts the variable back exactly as SetUp found it, because several tests call setenv
    // on it.
    void TearDown() override
    {
        if (savedEnv)
            setenv(ENV, savedEnv->c_str(), 1);
        else
            unsetenv(ENV);
        DataObject::format_number = savedFormat;
    }

    static constexpr const char* ENV = "PRINTF_EXPONENT_DIGITS";
    // An empty optional records that the variable was unset, which is kept apart from a variable
    // that was set to an empty value.
    std::optional<std::string> savedEnv;
    std::string savedFormat;
};

TEST_F(Format, DocumentedCases)
{
    // Conversions of doubles to 32-bit integers are shown by result. 255.9 truncates to 0xff, 3e9
    // wraps to 0xb2d05e00, and 2^32 + 5 gives 0x5. -3e9 and NaN give 0x80000000. An unsupported
    // letter such as d is not replaced: "(format error)" is inserted after it and the rest of the
    // format is copied as it stands.
    check({
        {"%.12g", SINGLE, num(0.1 + 0.2), "0.3"},
        {"%.12g", SINGLE, num(1.0 / 3.0), "0.333333333333"},
        {"%.12g", SINGLE, num(1.23456789012345e14), "1.23456789012e+014"},
        {"%.12g", SINGLE, num(1e11), "100000000000"},
        {"%.12g", SINGLE, num(1e20), "1e+020"},
        {"%.12g", SINGLE, num(1.5e-7), "1.5e-007"},
        {"%.12g", SINGLE, num(0), "0"},
        {"%.12g", SINGLE, num(-0.0), "-0"},
        {"%.12g", SINGLE, num(INF), "inf"},
        {"%.12g", SINGLE, num(-INF), "-inf"},
        {"%.12g", SINGLE, num(NaN), "nan"},
        {"%.12e", SINGLE, num(1), "1.000000000000e+000"},
        {"%.12g", SINGLE, num(1e100), "1e+100"},
        {"%E", SINGLE, num(INF), "INF"},
        {"0x%x", SINGLE, num(-1), "0xffffffff"},
        {"0x%x", SINGLE, num(255.9), "0xff"},
        {"0x%x", SINGLE, num(3e9), "0xb2d05e00"},
        {"0x%x", SINGLE, num(4294967296.0 + 5), "0x5"},
        {"0x%x", SINGLE, num(1e19), "0x0"},
        {"0x%x", SINGLE, num(-3e9), "0x80000000"},
        {"0x%x", SINGLE, num(NaN), "0x80000000"},
        {"0b%b", SINGLE, num(5), "0b101"},
        {"0b%b", SINGLE, num(0), "0b0"},
        {"0b%b", SINGLE, num(-1), "0b11111111111111111111111111111111"},
        {"%08b", SINGLE, num(5), "00000101"},
        {"%-8b", SINGLE, num(5), "101     "},
        {"%8b", SINGLE, num(5), "     101"},
        {"%.2b", SINGLE, num(5), "10"},
        {"%5.2f", SINGLE, num(3.14159), " 3.14"},
        {"%+i", SINGLE, num(7), "+7"},
        {"%u", SINGLE, num(-1), "4294967295"},
        {"%X", SINGLE, num(255), "FF"},
        {"100%", SINGLE, num(1), "100%"},
        {"50%%", SINGLE, num(1), "50%"},
        {"%d", SINGLE, num(1), "%d(format error)"},
        {"%lf", SINGLE, num(1), "%l(format error)f"},
        {"%5-f", SINGLE, num(1), "%5-(format error)f"},
        {"%*d", SINGLE, num(1), "%*(format error)d"},
        {"x%5", SINGLE, num(1), "x%5(format error)"},
        {"%-", SINGLE, num(1), "%-(format error)"},
        {"%.", SINGLE, num(1), "%.(format error)"},
        {"%s", SINGLE, num(1), "%s(format error)"},
        {"%g = 0x%X", SINGLE, num(255), "255 = 0xFF"},
        {"", SINGLE, num(1), ""},
        {"%d %i", MULTIPLE, list({num(1), num(2)}), "%d(format error) 1"},
        {"abc", MULTIPLE, list({num(1), num(2)}), "abc"},
        {"%i %i %i", MULTIPLE, list({num(1), num(2)}), "index: OUT OF RANGE"},
        {"%f", MULTIPLE, num(3), "3.000000"},
        {"%f %f", MULTIPLE, num(3), "index: OUT OF RANGE"},
        {"%s", MULTIPLE, str("abc"), "abc"},
        {"%f", MULTIPLE, str("abc"), "double: TYPE MISMATCH"},
        {"%s", MULTIPLE, list({list({num(1), str("a")})}), "{1, a}"},
    });
}

TEST_F(Format, ConversionParsing)
{
    // The "(format error)" marker goes right after the character where parsing stopped, and
    // everything after it stays literal. A lone "%" at the end is copied unchanged. An embedded
    // zero byte after "%" counts as the bad character, so the result keeps its 18 bytes.
    check({
        // Flags repeat in any order; "0" after the first width digit belongs to the width.
        {"%--+ #0 12.5q", SINGLE, num(1), "%--+ #0 12.5q(format error)"},
        {"%-+-10.2f|", SINGLE, num(2.5), "+2.50     |"},
        {"%0100.0f", SINGLE, num(7), zeros(99) + "7"},
        {"%5.3.2f", SINGLE, num(1), "%5.3.(format error)2f"},
        {"%05-f", SINGLE, num(1), "%05-(format error)f"},
        {"%-%", SINGLE, num(1), "%-%(format error)"},
        {"%5.3", SINGLE, num(1), "%5.3(format error)"},
        {"%", SINGLE, num(1), "%"},
        {"%%%", SINGLE, num(1), "%%"},
        {std::string("a%\0b", 4), SINGLE, num(1), std::string("a%\0(format error)b", 18)},
        // Neither errors nor "%%" take an element.
        {"%% %d %.3f", MULTIPLE, list({num(1)}), "% %d(format error) 1.000"},
        {"%c%s", MULTIPLE, list({}), "index: OUT OF RANGE"},
    });
}

TEST_F(Format, MultipleModeTakesElementsInOrder)
{
    // Four elements, a string, 1.5, 255 and a string. "%x" on 1.5 truncates to 1, and "%x" on a
    // string throws a type mismatch. "%s" on a number uses the current number format.
    const DataObject values = list({str("ab"), num(1.5), num(255), str("x")});
    // In multiple mode a value that is not a list acts as the only element, as "%f" on num(3)
    // shows. An empty DataObject prints "<empty>", while an empty list has no element to take.
    check({
        {"%s|%g|%#x|%s", MULTIPLE, values, "ab|1.5|0xff|x"},
        {"%s %s %s %s", MULTIPLE, values, "ab 1.5 255 x"},
        {"%s %x %x", MULTIPLE, values, "ab 1 ff"},
        {"%x", MULTIPLE, values, "double: TYPE MISMATCH"},
        {"%s %s %s %s %s", MULTIPLE, values, "index: OUT OF RANGE"},
        {"%b", SINGLE, str("ab"), "double: TYPE MISMATCH"},
        {"%s", MULTIPLE, list({}), "index: OUT OF RANGE"},
        {"%s", MULTIPLE, DataObject(), "<empty>"},
    });
}

TEST_F(Format, ExponentHasThreeDigitsAndWidthCountsThem)
{
    // Exponents have at least three digits, and the width counts all of them. "%10.3e" of 12346
    // gives "1.235e+004", exactly ten characters, so nothing is added, while "%12.3e" adds two
    // blanks in front.
    check({
        {"%12.3e", SINGLE, num(12346), "  1.235e+004"},
        {"%10.3e", SINGLE, num(12346), "1.235e+004"},
        {"%-12.3e|", SINGLE, num(12346), "1.235e+004  |"},
        {"%012.3e", SINGLE, num(12346), "001.235e+004"},
        {"%+012.3E", SINGLE, num(-12346), "-01.235E+004"},
        {"% 012.3e", SINGLE, num(12346), " 01.235e+004"},
        {"%-012.3e|", SINGLE, num(12346), "1.235e+004  |"},
        {"%E", SINGLE, num(1e-300), "1.000000E-300"},
        {"%.3g", SINGLE, num(1e-5), "1e-005"},
        {"%G", SINGLE, num(1e100), "1E+100"},
        {"%12G", SINGLE, num(1.5e-7), "    1.5E-007"},
        {"%g", SINGLE, num(1e-4), "0.0001"},
        {"%#.0e", SINGLE, num(3), "3.e+000"},
        {"%#.0f", SINGLE, num(3), "3."},
        {"%#.3g", SINGLE, num(1), "1.00"},
        {"%#g", SINGLE, num(999999.99), "1.00000e+006"},
        {"%#.1g", SINGLE, num(1e20), "1.e+020"},
        {"%.0g", SINGLE, num(123), "1e+002"},
    });
}

TEST_F(Format, ExponentDigitsFollowTheEnvironment)
{
    // env is the value given to PRINTF_EXPONENT_DIGITS, or nullptr to unset it. The rows show that
    // 0, 1, 2 and 29 give two digits, while 3, 5, the empty text and " 2" keep three. An exponent
    // of 100 needs three digits either way.
    const struct {
        const char* env; // nullptr: unset
        const char* format;
        double value;
        const char* expected;
    } rows[] = {
        {nullptr, "%.12g", 1e20, "1e+020"},
        {"2", "%.12g", 1e20, "1e+20"},
        {"0", "%.12g", 1e20, "1e+20"},
        {"1", "%.12g", 1e20, "1e+20"},
        {"29", "%.12g", 1e20, "1e+20"},
        {"3", "%.12g", 1e20, "1e+020"},
        {"5", "%.12g", 1e20, "1e+020"},
        {"", "%.12g", 1e20, "1e+020"},
        {" 2", "%.12g", 1e20, "1e+020"},
        {"2", "%12.3e", 12346, "   1.235e+04"},
        {"2", "%.12g", 1e100, "1e+100"},
        {"2", "%E", 1.5e-7, "1.500000E-07"},
        {nullptr, "%E", 1.5e-7, "1.500000E-007"},
    };
    for (const auto& r : rows) {
        // Each row sets or unsets the variable itself, because the row before may have left it
        // set; TearDown restores the outer value afterwards.
        if (r.env)
            setenv(ENV, r.env, 1);
        else
            unsetenv(ENV);
        // sprintf is called directly rather than through run, so any exception fails the test
        // instead of becoming text.
        EXPECT_EQ(num(r.value).sprintf(r.format, true), r.expected) << "env " << (r.env ? r.env : "unset");
    }
}

TEST_F(Format, InfinityAndNaNText)
{
    // copysign gives a NaN with the sign bit set. The rows show the sign is never printed for NaN:
    // "%+g" gives "+nan" for both signs, and a zero flag pads inf and nan with blanks.
    const double negativeNaN = std::copysign(NaN, -1.0);
    check({
        {"%f", SINGLE, num(negativeNaN), "nan"},
        {"%e", SINGLE, num(-INF), "-inf"},
        {"%G", SINGLE, num(negativeNaN), "NAN"},
        {"%+f", SINGLE, num(INF), "+inf"},
        {"%+g", SINGLE, num(NaN), "+nan"},
        {"%+g", SINGLE, num(negativeNaN), "+nan"},
        {"% f", SINGLE, num(INF), " inf"},
        {"% f", SINGLE, num(-INF), "-inf"},
        {"%08f", SINGLE, num(INF), "     inf"},
        {"%08.3f", SINGLE, num(-INF), "    -inf"},
        {"%-8f|", SINGLE, num(NaN), "nan     |"},
        {"%+08E", SINGLE, num(negativeNaN), "    +NAN"},
        {"%#.20e", SINGLE, num(INF), "inf"},
    });
}

TEST_F(Format, IntegerConversions)
{
    // The first rows show the conversion to int. 3e9 becomes 3000000000 - 2^32 = -1294967296, -1.9
    // truncates to -1, and -3e9 becomes INT_MIN. With "#", a zero gets no "0x" prefix and no extra
    // octal 0. A precision of 0 on a zero value prints no digits at all.
    check({
        {"%i", SINGLE, num(3e9), "-1294967296"},
        {"%i", SINGLE, num(-1.9), "-1"},
        {"%i", SINGLE, num(-3e9), "-2147483648"},
        {"%u", SINGLE, num(INF), "0"},
        {"%x", SINGLE, num(-INF), "80000000"},
        {"%o", SINGLE, num(8), "10"},
        {"%#o", SINGLE, num(8), "010"},
        {"%#o", SINGLE, num(0), "0"},
        {"%#.0o", SINGLE, num(0), "0"},
        {"%#x", SINGLE, num(255), "0xff"},
        {"%#X", SINGLE, num(255), "0XFF"},
        {"%#x", SINGLE, num(0), "0"},
        {"%#010x", SINGLE, num(255), "0x000000ff"},
        {"%.0i", SINGLE, num(0), ""},
        {"%5.0x|", SINGLE, num(0), "     |"},
        {"%05i", SINGLE, num(-42), "-0042"},
        {"%08.3i", SINGLE, num(-5), "    -005"},
        {"%-6.3i|", SINGLE, num(5), "005   |"},
        {"% i", SINGLE, num(42), " 42"},
        {"%+ i", SINGLE, num(42), "+42"},
        {"%+u % x", SINGLE, num(5), "5 5"},
    });
}

TEST_F(Format, StringsArePaddedWithBlanksOnly)
{
    // "%s" ignores the +, space, # and 0 flags and stops at the first zero byte. "%b" ignores +,
    // space and #. A precision on "%b" keeps the leading binary digits, as "%.2b" of 5 giving "10"
    // shows, so "%08.1b" pads "1".
    check({
        {"%+ #05s|", MULTIPLE, str("ab"), "   ab|"},
        {"%-5s|", MULTIPLE, str("ab"), "ab   |"},
        {"%.1s|", MULTIPLE, str("abc"), "a|"},
        {"%5.1s|", MULTIPLE, str("abc"), "    a|"},
        {"%.0s|", MULTIPLE, str("abc"), "|"},
        {"%s|", MULTIPLE, str(std::string("a\0b", 3)), "a|"},
        {"%+#b", SINGLE, num(5), "101"},
        {"% 8b", SINGLE, num(5), "     101"},
        {"%-08b|", SINGLE, num(5), "101     |"},
        {"%08.1b", SINGLE, num(5), "00000001"},
        {"%034b", SINGLE, num(-1), "0011111111111111111111111111111111"},
    });
}

// Each conversion yields the first 1022 characters of its full text; widths and
// precisions beyond any integer type still format without overflow.
TEST_F(Format, ConversionTextIsCutAt1022)
{
    // 29 digits, more than fit in any 64-bit integer, used as a width and as a precision.
    const std::string big = "99999999999999999999999999999";
    // For "%1030.1020f" the full text "1." plus 1020 zeros is 1022 characters, and the width puts
    // 8 blanks in front. The cut then keeps 8 blanks, "1." and 1012 zeros. "%1025.1015e" gives a
    // 1022-character text ending in "e+000" behind 3 blanks, so the cut leaves "e+".
    check({
        {"%2000f", SINGLE, num(1), blanks(1022)},
        {"%-2000f", SINGLE, num(1), "1.000000" + blanks(1014)},
        {"%02000f", SINGLE, num(-1), "-" + zeros(1021)},
        {"%99999999999f", SINGLE, num(1), blanks(1022)},
        {"%-" + big + "f", SINGLE, num(1), "1.000000" + blanks(1014)},
        {"%.2000f", SINGLE, num(1), "1." + zeros(1020)},
        {"%." + big + "e", SINGLE, num(1), "1." + zeros(1020)},
        {"%#." + big + "g", SINGLE, num(1), "1." + zeros(1020)},
        {"%." + big + "g", SINGLE, num(1), "1"},
        {"%1030.1020f", SINGLE, num(1), blanks(8) + "1." + zeros(1012)},
        // The widened exponent counts toward the padding even past the cut.
        {"%1025.1015e", SINGLE, num(1), blanks(3) + "1." + zeros(1015) + "e+"},
        {"%" + big + "." + big + "f", SINGLE, num(1), "1." + zeros(1020)},
        {"%." + big + "i", SINGLE, num(5), zeros(1022)},
        {"%#." + big + "x", SINGLE, num(255), "0x" + zeros(1020)},
        {"%0" + big + "b", SINGLE, num(5), zeros(1022)},
        {"%" + big + "i", SINGLE, num(5), blanks(1022)},
        {"%s", MULTIPLE, str(std::string(2000, 'a')), std::string(1022, 'a')},
        {"%.1500s", MULTIPLE, str(std::string(2000, 'a')), std::string(1022, 'a')},
        // The cut applies to each conversion, not to the result.
        {"%1030s|%s", MULTIPLE, list({str("a"), str("b")}), blanks(1022) + "|b"},
        {"%1022f", SINGLE, num(1), blanks(1014) + "1.000000"},
    });
    // With two exponent digits "e+00" is four characters, so the full text is 1021 characters and
    // gets 4 blanks. The cut keeps 4 + 2 + 1015 + 1 characters, ending at "e".
    setenv(ENV, "2", 1);
    check({{"%1025.1015e", SINGLE, num(1), blanks(4) + "1." + zeros(1015) + "e"}});
}

TEST_F(Format, FractionDigitsAreExact)
{
    // The digits are the exact decimal expansion of the stored binary double, not a rounded
    // shortest form. The 1.0005 row expects "1.000", so its stored double lies just below 1.0005.
    check({
        {"%.30f", SINGLE, num(0.1), "0.100000000000000005551115123126"},
        {"%.20e", SINGLE, num(1.0 / 3.0), "3.33333333333333314830e-001"},
        {"%.3f", SINGLE, num(1.0005), "1.000"},
        {"%.17g", SINGLE, num(0.1), "0.10000000000000001"},
        {"%f", SINGLE, num(1e20), "100000000000000000000.000000"},
    });
}

TEST_F(Format, NumbersUseTheCurrentFormat)
{
    // format_number decides how a number becomes text in formattedString and in "%s", while an
    // explicit "%g" still formats on its own. TearDown restores the old format.
    DataObject::format_number = "0x%x";
    EXPECT_EQ(list({num(1), num(2)}).formattedString(0), "{0x1, 0x2}");
    EXPECT_EQ(num(255).sprintf("%s", false), "0xff");
    EXPECT_EQ(num(255).sprintf("%g", false), "255");

    // A bad number format yields its "(format error)" text rather than throwing, and an empty
    // format yields an empty text.
    DataObject::format_number = "%d";
    EXPECT_EQ(num(1).formattedString(0), "%d(format error)");
    DataObject::format_number = "";
    EXPECT_EQ(num(1).formattedString(0), "");
}

// The "s" conversion as the whole text makes it: the text cut at its first zero byte and at
// the precision, padded to the width, and cut to the conversion's 1022 characters.
std::string wholeStringConversion(const DataObject& v, bool left, uint64_t width, std::optional<uint64_t> precision)
{
    // find returns npos when there is no zero byte, so the min keeps the whole text then.
    std::string text = v.formattedString(0);
    text.resize(std::min(text.find('\0'), text.size()));
    if (precision && *precision < text.size())
        text.resize(*precision);
    // All sizes are 64-bit, so widths up to 2^40 are computed without building strings that long.
    const uint64_t pad = width > text.size() ? width - text.size() : 0;
    // The padding is capped at 1022 before concatenation, which keeps huge widths from allocating
    // their full size.
    if (left)
        return (text + blanks(std::min<uint64_t>(pad, 1022))).substr(0, 1022);
    // Once the padding reaches 1022 only blanks are visible, so the text is not needed. A pad of
    // 1020 before "abc" leaves 1020 blanks and "ab".
    return pad >= 1022 ? blanks(1022) : (blanks(pad) + text).substr(0, 1022);
}

// Values of every kind whose texts reach past the limit, with shared parts and zero bytes.
class RandomValues {
public:
    // A fixed seed makes every run draw the same values.
    explicit RandomValues(unsigned seed) : random(seed) {}

    DataObject make(int depth)
    {
        // Once any value exists, one call in five returns an earlier one, so a single object can
        // appear in several places of a value. made keeps every value returned.
        if (!made.empty() && chance(5))
            return made[pick(made.size())]; // a part shared with an earlier value
        DataObject v;
        // Only a positive depth allows the list case, so nesting never goes deeper than the depth
        // given to the first call.
        switch (depth > 0 ? pick(7) : pick(6)) {
        // Integers from -1000 to 1000 scaled by a power of two from 2^-40 to 2^39.
        case 0: v = num(std::ldexp(double(pick(2001)) - 1000, int(pick(80)) - 40)); break;
        case 1: v = num(pick(3) == 0 ? INF : pick(2) == 0 ? -INF : NaN); break;
        // One string in four may reach 1500 characters, past the 1022-character cut.
        case 2: v = str(text(pick(4) == 0 ? 1500 : 12)); break;
        case 3: v = message(text(20)); break;
        case 4: v = DataObject(DataObject::PUREFUNC); break;
        case 5: v = DataObject(); break;
        default: {
            v = DataObject(DataObject::LIST);
            DataObject::List& l = *v.getPtrListValue();
            // One list in four may hold up to 59 elements, others up to 5, and one element in four
            // repeats the previous one.
            for (size_t n = pick(chance(4) ? 60 : 6); n > 0; --n)
                l.push_back(!l.empty() && chance(4) ? l.back() : make(depth - 1)); // now and then twice
        }
        }
        made.push_back(v);
        return v;
    }
    // Uniform in 0 to n - 1; every caller here passes a positive n.
    size_t pick(size_t n) { return std::uniform_int_distribution<size_t>(0, n - 1)(random); }
    bool chance(size_t oneIn) { return pick(oneIn) == 0; }

private:
    // Up to n letters, now and then a zero byte among them.
    std::string text(size_t n)
    {
        // The length is drawn from 0 to n, and each character is a zero byte with chance 1 in 400.
        std::string t(pick(n + 1), 'a');
        for (char& c : t)
            c = chance(400) ? '\0' : char('a' + pick(26));
        return t;
    }

    std::mt19937 random;
    std::vector<DataObject> made;
};

// A right-aligned text in a field wider than the conversion shows is placed by its measured
// length, without being made out to the width: the same bytes as the whole text gives, on
// random values, fields and precisions.
TEST_F(Format, StringInAWideFieldIsTheCutOfTheWholeText)
{
    RandomValues values(34);
    for (int round = 0; round < 4000; ++round) {
        const DataObject value = values.make(4);
        const std::string whole = value.formattedString(0);
        // The visible length, up to the first zero byte, is what widths and precisions are
        // measured against.
        const uint64_t length = std::min(whole.find('\0'), whole.size());
        std::string format = "%";
        const bool left = values.chance(4);
        if (left)
            format += '-';
        for (const char flag : {'+', ' ', '#', '0'})
            if (values.chance(6))
                format += flag;
        // Around the text's length, around the limit before and past it, or anywhere.
        const uint64_t near[] = {length, length + 1022, 1022, values.pick(5000), uint64_t(1) << 40};
        // The width is one of five anchors shifted by -4 to +4 and clamped at zero; anchor 1022
        // with a draw of 0 gives 1018.
        const uint64_t width = std::max<int64_t>(0, int64_t(near[values.pick(5)]) + int64_t(values.pick(9)) - 4);
        format += std::to_string(width);
        std::optional<uint64_t> precision;
        if (values.chance(3)) {
            // The precision is either any value below 3000 or the length minus 0 to 3, with the
            // min keeping it from going below zero.
            precision = values.chance(2) ? values.pick(3000) : length - std::min<uint64_t>(length, values.pick(4));
            format += '.';
            format += std::to_string(*precision);
        }
        format += 's';
        // The value is wrapped in a one-element list, so in multiple mode "%s" takes exactly that
        // value.
        EXPECT_EQ(list({value}).sprintf(format, false), wholeStringConversion(value, left, width, precision))
            << "format \"" << format << "\" of a text of " << length << " characters";
    }
}

TEST_F(Format, StringInAFieldAroundADeepValue)
{
    // 100001 levels of nesting, deeper than the native stack could follow.
    DataObject deep = list({num(1)});
    // list({num(1)}) is one level and each pass adds another, for 100001 in all.
    for (int i = 0; i < 100000; ++i)
        deep = list({deep});
    // The full text is 100001 "{", "1" and 100001 "}", so 200003 characters. A precision of 200000
    // with width 200001 leaves one blank, and width 200004 also adds one. Width 200003 adds none,
    // and each conversion shows its first 1022 characters.
    check({
        {"%200001.200000s", MULTIPLE, list({deep}), " " + std::string(1021, '{')},
        {"%200004s", MULTIPLE, list({deep}), blanks(1) + std::string(1021, '{')},
        {"%200003s", MULTIPLE, list({deep}), std::string(1022, '{')},
    });
}

TEST(Itoa, Conversions)
{
    // The rows show that bases outside 2 to 36 (37, 1, 0, -16, 40) fall back to decimal, and that
    // digits above 9 are uppercase letters.
    const struct {
        bool isSigned;
        long long value;
        int base;
        const char* expected;
    } rows[] = {
        {false, 255, 16, "FF"},
        {false, 255, 37, "255"},
        {false, 255, 1, "255"},
        {false, 255, 0, "255"},
        {false, 255, -16, "255"},
        {false, 0, 2, "0"},
        {false, 35, 36, "Z"},
        {false, 4294967295LL, 2, "11111111111111111111111111111111"},
        {false, 4294967295LL, 10, "4294967295"},
        {false, 4294967295LL, 36, "1Z141Z3"},
        {true, -255, 16, "-FF"},
        {true, -255, 40, "-255"},
        {true, 0, 8, "0"},
        {true, INT_MAX, 16, "7FFFFFFF"},
        {true, INT_MIN, 10, "-2147483648"},
        {true, INT_MIN, 2, "-10000000000000000000000000000000"},
    };
    for (const auto& r : rows) {
        // 40 characters hold the longest expected text, the 33 characters of INT_MIN in binary
        // plus the terminator.
        char buffer[40];
        // The cast chooses the int or the unsigned int overload; 4294967295LL converts to
        // UINT_MAX.
        char* returned = r.isSigned ? itoa(static_cast<int>(r.value), buffer, r.base)
                                    : itoa(static_cast<unsigned int>(r.value), buffer, r.base);
        // itoa returns the buffer it was given.
        EXPECT_EQ(returned, buffer);
        EXPECT_STREQ(buffer, r.expected) << r.value << " base " << r.base;
    }
}

} // namespace
