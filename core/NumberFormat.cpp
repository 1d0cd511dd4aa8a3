// DataObject::sprintf: printf-style formatting of values. Every conversion is
// produced here from a conversion spec collected and checked by the walk below;
// the C library never sees the user's format text.

#include "DataObject.h"
#include "ErrBase.h"
#include "IntConv.h"
#include "itoa.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

namespace Vexmar {

namespace {

// Longest text one conversion may add to the result.
constexpr size_t CONVERSION_LIMIT = 1022;

// Past this precision every digit of a double is exact (at most 767 significant
// and 1074 fractional digits) and the remaining ones are zeros, which are added
// by count instead of being formatted.
constexpr uint64_t MAX_DIGIT_PRECISION = 1100;

// Room for a finite double formatted with MAX_DIGIT_PRECISION: at most 309 integer
// digits, the point and 1100 fraction digits ("%f"), or 1103 fraction digits when
// "%#g" picks the fixed style for an exponent down to -4.
constexpr size_t CORE_SIZE = 1536;

uint64_t addSat(uint64_t a, uint64_t b) { return a > UINT64_MAX - b ? UINT64_MAX : a + b; }

// A conversion spec (flags, width, precision, conversion) as collected from the format.
struct Spec {
    bool left = false;
    bool plus = false;
    bool blank = false;
    bool alt = false;
    bool zero = false;
    bool hasPrecision = false;
    uint64_t width = 0;     // saturates instead of overflowing
    uint64_t precision = 0;
};

// One conversion before padding: head (sign, radix prefix), leading zeros, then
// the body with midZeros inserted at split.
struct Pieces {
    const char* head = "";
    size_t headLen = 0;
    uint64_t leadZeros = 0;
    const char* body = "";
    size_t bodyLen = 0;
    size_t split = 0;
    uint64_t midZeros = 0;
    bool zeroPadAllowed = false;
};

// The text of one conversion, cut to CONVERSION_LIMIT characters.
class ConversionText {
public:
    void put(const char* s, size_t n)
    {
        n = std::min(n, CONVERSION_LIMIT - len_);
        std::memcpy(text_ + len_, s, n);
        len_ += n;
    }
    void fill(char c, uint64_t n)
    {
        size_t k = static_cast<size_t>(std::min<uint64_t>(n, CONVERSION_LIMIT - len_));
        std::memset(text_ + len_, c, k);
        len_ += k;
    }
    // Padding to the width: blanks in front, blanks behind ("-") or zeros after the head ("0").
    void compose(const Spec& spec, Pieces p)
    {
        uint64_t total = addSat(addSat(p.headLen, p.leadZeros), addSat(p.bodyLen, p.midZeros));
        uint64_t pad = spec.width > total ? spec.width - total : 0;
        if (!spec.left) {
            if (spec.zero && p.zeroPadAllowed)
                p.leadZeros = addSat(p.leadZeros, pad);
            else
                fill(' ', pad);
        }
        put(p.head, p.headLen);
        fill('0', p.leadZeros);
        put(p.body, p.split);
        fill('0', p.midZeros);
        put(p.body + p.split, p.bodyLen - p.split);
        if (spec.left)
            fill(' ', pad);
    }
    char* data() { return text_; }
    size_t size() const { return len_; }

private:
    char text_[CONVERSION_LIMIT + 1];
    size_t len_ = 0;
};

const char* signHead(bool negative, const Spec& spec)
{
    return negative ? "-" : spec.plus ? "+" : spec.blank ? " " : "";
}

// At least three exponent digits, two when PRINTF_EXPONENT_DIGITS starts with 0, 1 or 2.
size_t exponentDigits()
{
    const char* env = std::getenv("PRINTF_EXPONENT_DIGITS");
    return env && env[0] >= '0' && env[0] <= '2' ? 2 : 3;
}

// Widens the exponent that starts at core[e] ("e+20") to the required digits.
size_t widenExponent(char* core, size_t len, size_t e)
{
    size_t have = len - (e + 2);
    size_t want = exponentDigits();
    if (have >= want)
        return len;
    size_t add = want - have;
    std::memmove(core + e + 2 + add, core + e + 2, have);
    std::memset(core + e + 2, '0', add);
    return len + add;
}

size_t toChars(char* core, double x, std::chars_format style, int precision)
{
    auto r = std::to_chars(core, core + CORE_SIZE, x, style, precision);
    return static_cast<size_t>(r.ptr - core);
}

// "#": the point stays even when no digit follows it.
size_t keepPoint(char* core, size_t len)
{
    char* e = static_cast<char*>(std::memchr(core, 'e', len));
    size_t mantissa = e ? static_cast<size_t>(e - core) : len;
    if (std::memchr(core, '.', mantissa))
        return len;
    std::memmove(core + mantissa + 1, core + mantissa, len - mantissa);
    core[mantissa] = '.';
    return len + 1;
}

int exponentOf(const char* core, size_t len)
{
    const char* e = static_cast<const char*>(std::memchr(core, 'e', len));
    int value = 0;
    for (const char* d = e + 2; d < core + len; ++d)
        value = value * 10 + (*d - '0');
    return e[1] == '-' ? -value : value;
}

// "%g" with "#": the C choice of style, trailing zeros kept. Deciding with the
// capped digit count is exact, as no exponent reaches it.
size_t altGeneral(char* core, double ax, int digits)
{
    size_t len = toChars(core, ax, std::chars_format::scientific, digits - 1);
    int x = exponentOf(core, len);
    if (x >= -4 && x < digits)
        len = toChars(core, ax, std::chars_format::fixed, digits - 1 - x);
    return len;
}

void formatDouble(ConversionText& out, const Spec& spec, char conv, double x)
{
    bool upper = conv == 'E' || conv == 'G';
    Pieces p;
    if (!std::isfinite(x)) {
        // No minus for NaN whatever its sign bit; never zero-filled.
        p.head = signHead(std::isinf(x) && std::signbit(x), spec);
        p.headLen = std::strlen(p.head);
        p.body = std::isnan(x) ? (upper ? "NAN" : "nan") : (upper ? "INF" : "inf");
        p.bodyLen = p.split = 3;
        out.compose(spec, p);
        return;
    }
    char core[CORE_SIZE];
    double ax = std::fabs(x);
    uint64_t precision = spec.hasPrecision ? spec.precision : 6;
    if ((conv == 'g' || conv == 'G') && precision == 0)
        precision = 1;
    int digits = static_cast<int>(std::min(precision, MAX_DIGIT_PRECISION));
    uint64_t extra = precision - static_cast<uint64_t>(digits);
    size_t len;
    switch (conv) {
    case 'f':
        len = toChars(core, ax, std::chars_format::fixed, digits);
        break;
    case 'e':
    case 'E':
        len = toChars(core, ax, std::chars_format::scientific, digits);
        break;
    default:
        if (spec.alt) {
            len = altGeneral(core, ax, digits);
        } else {
            len = toChars(core, ax, std::chars_format::general, digits);
            extra = 0; // trailing zeros are dropped
        }
        break;
    }
    if (spec.alt)
        len = keepPoint(core, len);
    p.split = len;
    if (char* e = static_cast<char*>(std::memchr(core, 'e', len))) {
        p.split = static_cast<size_t>(e - core);
        len = widenExponent(core, len, p.split);
        if (upper)
            *e = 'E';
    }
    p.head = signHead(std::signbit(x), spec);
    p.headLen = std::strlen(p.head);
    p.body = core;
    p.bodyLen = len;
    p.midZeros = extra;
    p.zeroPadAllowed = true;
    out.compose(spec, p);
}

void formatInteger(ConversionText& out, const Spec& spec, char conv, double x)
{
    uint32_t bits = castBits32(x);
    bool negative = conv == 'i' && static_cast<int32_t>(bits) < 0;
    uint32_t magnitude = negative ? 0u - bits : bits;
    unsigned base = conv == 'o' ? 8 : (conv == 'x' || conv == 'X') ? 16 : 10;
    const char* digitSet = conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";

    char digits[12];
    size_t n = sizeof digits;
    if (!(spec.hasPrecision && spec.precision == 0 && magnitude == 0)) {
        do {
            digits[--n] = digitSet[magnitude % base];
            magnitude /= base;
        } while (magnitude != 0);
    }
    size_t count = sizeof digits - n;

    Pieces p;
    if (spec.hasPrecision && spec.precision > count)
        p.leadZeros = spec.precision - count;
    if (conv == 'o' && spec.alt && p.leadZeros == 0 && (count == 0 || digits[n] != '0'))
        p.leadZeros = 1;
    if (conv == 'i')
        p.head = signHead(negative, spec);
    else if (spec.alt && bits != 0 && base == 16)
        p.head = conv == 'X' ? "0X" : "0x";
    p.headLen = std::strlen(p.head);
    p.body = digits + n;
    p.bodyLen = p.split = count;
    p.zeroPadAllowed = !spec.hasPrecision;
    out.compose(spec, p);
}

// Strings take only width, precision and "-": blanks are the only fill. Of a text of len
// characters, at least as many as the conversion can show stand at text.
void formatString(ConversionText& out, const Spec& spec, const char* text, uint64_t len)
{
    Pieces p;
    p.body = text;
    p.bodyLen = static_cast<size_t>(spec.hasPrecision ? std::min(spec.precision, len) : len);
    out.compose(spec, p);
}

void formatBinary(ConversionText& out, const Spec& spec, double x)
{
    char digits[33];
    itoa(static_cast<unsigned int>(castBits32(x)), digits, 2);
    formatString(out, spec, digits, std::strlen(digits));
    if (spec.zero)
        std::replace(out.data(), std::find_if(out.data(), out.data() + out.size(), [](char c) { return c != ' '; }), ' ', '0');
}

// The length of a value's text (flags 0) up to its first zero byte, counted no further than
// cap. Each shared part is measured once and the walk keeps its own stack, so a value whose
// shared parts make it far wider than memory, or nest deeper than the native stack could
// follow, is measured in the time of its distinct parts. A part held once is not kept.
class TextMeasure {
public:
    explicit TextMeasure(uint64_t cap) : cap(cap) {}

    uint64_t length(const DataObject& v)
    {
        if (v.did != DataObject::LIST)
            return std::min(scalar(v).length, cap);
        enter(v);
        for (;;) {
            Frame& f = frames.back();
            std::optional<Extent> end; // the text of the innermost list, once known
            if (f.at >= cap) {
                end = Extent{cap, false};
            } else if (f.next == f.list->size()) {
                end = Extent{addSat(f.at, 1), false}; // "}"
            } else {
                if (f.next > 0)
                    f.at = addSat(f.at, 2); // ", "
                const DataObject& e = (*f.list)[f.next++];
                Extent part;
                if (e.did != DataObject::LIST) {
                    part = scalar(e);
                } else if (const auto seen = e.shared() ? measured.find(e.compound) : measured.end();
                           seen != measured.end()) {
                    part = seen->second;
                } else {
                    enter(e);
                    continue;
                }
                f.at = addSat(f.at, part.length);
                if (part.endsAtZero)
                    end = Extent{f.at, true};
            }
            // A list whose text is known adds it to the one it stands in; a zero byte in it
            // ends that one's text too.
            while (end) {
                const Extent known{std::min(end->length, cap), end->endsAtZero};
                if (frames.back().part)
                    measured.emplace(frames.back().part, known);
                frames.pop_back();
                if (frames.empty())
                    return known.length;
                Frame& outer = frames.back();
                outer.at = addSat(outer.at, known.length);
                end = known.endsAtZero ? std::optional<Extent>(Extent{outer.at, true}) : std::nullopt;
            }
        }
    }

private:
    // A text's length, or where a zero byte ends it.
    struct Extent {
        uint64_t length;
        bool endsAtZero;
    };
    struct Frame {
        const void* part; // the shared part, null for one held once
        const DataObject::List* list;
        size_t next;
        uint64_t at; // the length of the list's text so far
    };

    void enter(const DataObject& list)
    {
        frames.push_back({list.shared() ? list.compound : nullptr, list.getPtrListValue(), 0, 1}); // "{"
    }

    static Extent text(const std::string& s)
    {
        const size_t zero = s.find('\0');
        return zero == std::string::npos ? Extent{s.size(), false} : Extent{zero, true};
    }

    Extent scalar(const DataObject& v)
    {
        switch (v.did) {
        case DataObject::NUMBER: return text(v.sprintf(DataObject::format_number, true));
        case DataObject::STRING:
        case DataObject::MESSAGE: {
            // One long text may stand in many places: it is looked through once.
            if (!v.shared())
                return text(*v.getPtrStrValue());
            const auto [at, fresh] = measured.try_emplace(v.compound);
            if (fresh)
                at->second = text(*v.getPtrStrValue());
            return at->second;
        }
        case DataObject::EMPTY: return {7, false};     // "<empty>"
        case DataObject::PUREFUNC: return {15, false}; // "<pure function>"
        case DataObject::LIST: break;
        }
        return {0, false};
    }

    uint64_t cap;
    std::vector<Frame> frames;
    std::unordered_map<const void*, Extent> measured;
};

bool isFlag(char c) { return c == '-' || c == '+' || c == '#' || c == ' ' || c == '0'; }
enum class Conversion { Invalid, Float, Integer, Binary, String };

Conversion classify(char c, bool single)
{
    switch (c) {
    case 'e': case 'E': case 'f': case 'g': case 'G': return Conversion::Float;
    case 'i': case 'o': case 'u': case 'x': case 'X': return Conversion::Integer;
    case 'b': return Conversion::Binary;
    case 's': return single ? Conversion::Invalid : Conversion::String;
    default: return Conversion::Invalid;
    }
}
bool isDigit(char c) { return c >= '0' && c <= '9'; }

uint64_t readNumber(const char* f, size_t n, size_t& i)
{
    uint64_t v = 0;
    for (; i < n && isDigit(f[i]); ++i) {
        unsigned d = static_cast<unsigned>(f[i] - '0');
        v = v > (UINT64_MAX - d) / 10 ? UINT64_MAX : v * 10 + d;
    }
    return v;
}

const char FORMAT_ERROR[] = "(format error)";

} // namespace

std::string DataObject::sprintf(const std::string& format, bool single) const
{
    std::string result;
    const char* f = format.data();
    const size_t n = format.size();
    uint64_t next = 0; // element for the next conversion in multiple mode
    size_t i = 0;
    while (i < n) {
        const char* percent = static_cast<const char*>(std::memchr(f + i, '%', n - i));
        if (!percent) {
            result.append(f + i, n - i);
            break;
        }
        result.append(f + i, static_cast<size_t>(percent - (f + i)));
        i = static_cast<size_t>(percent - f);
        if (i + 1 == n || f[i + 1] == '%') {
            result += '%';
            i += 2;
            continue;
        }

        // spec -> '%' flags* digits* ('.' digits*)? conversion
        const size_t start = i++;
        Spec spec;
        for (; i < n && isFlag(f[i]); ++i) {
            switch (f[i]) {
            case '-': spec.left = true; break;
            case '+': spec.plus = true; break;
            case '#': spec.alt = true; break;
            case ' ': spec.blank = true; break;
            default: spec.zero = true; break;
            }
        }
        spec.width = readNumber(f, n, i);
        if (i < n && f[i] == '.') {
            spec.hasPrecision = true;
            spec.precision = readNumber(f, n, ++i);
        }
        if (i == n) {
            result.append(f + start, n - start);
            result += FORMAT_ERROR;
            break;
        }
        const char conv = f[i++];
        const Conversion kind = classify(conv, single);
        if (kind == Conversion::Invalid) {
            result.append(f + start, i - start);
            result += FORMAT_ERROR;
            continue;
        }

        const DataObject* element = this;
        if (!single) {
            if (next > UINT32_MAX)
                throw ErrMathInternal("index", msg::OUT_OF_RANGE);
            element = &(*this)[static_cast<uint32_t>(next++)];
        }
        ConversionText text;
        switch (kind) {
        case Conversion::Float: formatDouble(text, spec, conv, static_cast<double>(*element)); break;
        case Conversion::Integer: formatInteger(text, spec, conv, static_cast<double>(*element)); break;
        case Conversion::Binary: formatBinary(text, spec, static_cast<double>(*element)); break;
        case Conversion::String: {
            // The text counts up to the width (a longer one gets no blanks) and the precision,
            // and only the conversion's limit of it shows: no more of it is made. Right-aligned
            // in a wider field, its length places it: that is measured, not made.
            uint64_t counted = std::max<uint64_t>(CONVERSION_LIMIT, spec.width);
            if (spec.hasPrecision)
                counted = std::min(counted, spec.precision);
            const std::string s = element->formattedString(0, std::min<uint64_t>(counted, CONVERSION_LIMIT));
            const size_t shown = std::strlen(s.c_str());
            const bool placed = spec.left || shown < CONVERSION_LIMIT || counted <= CONVERSION_LIMIT;
            formatString(text, spec, s.c_str(), placed ? shown : TextMeasure(counted).length(*element));
            break;
        }
        case Conversion::Invalid: break;
        }
        result.append(text.data(), text.size());
    }
    return result;
}

} // namespace Vexmar
