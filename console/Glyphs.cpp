/*
 * Splits text into glyphs and shows them as cells, for UTF-8 or one byte per character. A UTF-8
 * glyph is one character plus the zero-width characters after it, and any non-ASCII character
 * after a zero width joiner. Moving backwards starts again from the nearest ASCII byte and walks
 * glyphs forwards, since UTF-8 cannot be read backwards safely. appendCells turns one glyph into
 * cells that record their bytes in `shown` and their width in columns. The word keys scan bytes,
 * then use boundaryFrom to land on a glyph boundary.
 */
#include "Glyphs.h"

#include "CharWidth.h"

#include <cctype>
#include <clocale>
#include <cstdlib>
#include <langinfo.h>

namespace lineedit {

namespace {

constexpr char32_t INVALID = 0xFFFFFFFF;
constexpr char32_t ZERO_WIDTH_JOINER = 0x200D;

struct Unit {
    char32_t c; // INVALID for a byte that starts no character
    size_t length;
};

// Bad input uses up one byte, so the next byte is tried on its own. For example, "\xC3\xA9" gives
// lead 0xC3, so c = 3; the next byte adds 0x29, giving 3 << 6 | 0x29 = 0xE9 with length 2.
Unit decode(std::string_view text, size_t at)
{
    const unsigned char lead = text[at];
    if (lead < 0x80)
        return {lead, 1};
    size_t length;
    char32_t c, least;
    // 0xC0 and 0xC1 are left out because they could only start overlong forms; `least` rejects the
    // other overlong forms at the end.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, c = lead & 0x1F, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, c = lead & 0x0F, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, c = lead & 0x07, least = 0x10000;
    } else {
        return {INVALID, 1};
    }
    // A character cut off by the end of the text is invalid, not waited for.
    if (text.size() - at < length)
        return {INVALID, 1};
    for (size_t i = 1; i < length; ++i) {
        const unsigned char next = text[at + i];
        if ((next & 0xC0) != 0x80)
            return {INVALID, 1};
        c = c << 6 | (next & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return {INVALID, 1};
    return {c, length};
}

// Every ASCII byte starts a glyph: nothing joins a character before it, so the glyphs before a
// position can be found again from the last ASCII byte.
size_t knownStart(std::string_view text, size_t at)
{
    // Position 0 is taken as a start even when its byte is not ASCII.
    while (at > 0 && static_cast<unsigned char>(text[at]) >= 0x80)
        --at;
    return at;
}

void appendEscaped(unsigned char byte, std::string& shown, std::vector<Cell>& cells)
{
    // Caret form by default: byte ^ 0x40 turns 0x01 into 'A' and 0x7F into '?'.
    char text[4] = {'^', static_cast<char>(byte ^ 0x40)};
    size_t length = 2;
    if (byte >= 0x20 && byte != 0x7F) {
        constexpr char HEX[] = "0123456789ABCDEF";
        text[0] = '\\', text[1] = 'x', text[2] = HEX[byte >> 4], text[3] = HEX[byte & 15];
        length = 4;
    }
    for (size_t i = 0; i < length; ++i) {
        // Each byte of the escape is its own cell of width 1.
        cells.push_back({uint32_t(shown.size()), uint32_t(shown.size() + 1), 1});
        shown += text[i];
    }
}

} // namespace

Charset Charset::utf8()
{
    return {};
}

Charset Charset::singleByte(const std::array<bool, 256>& printable)
{
    Charset charset;
    charset.m_utf8 = false;
    charset.m_printable = printable;
    return charset;
}

Charset Charset::fromEnvironment()
{
    // The engine reads bytes in the "C" locale: the user's is set only for the moment it is asked
    // about, before the first line is read.
    const std::string saved = std::setlocale(LC_CTYPE, nullptr);
    // A locale that cannot be set, such as one not installed, counts as UTF-8.
    if (!std::setlocale(LC_CTYPE, ""))
        return utf8();
    const std::string codeset = nl_langinfo(CODESET);
    const bool oneByte = MB_CUR_MAX == 1;
    std::array<bool, 256> printable{};
    for (int c = 0; c < 256; ++c)
        printable[size_t(c)] = std::isprint(c) != 0;
    std::setlocale(LC_CTYPE, saved.c_str());
    // These codeset names are ASCII, which falls back to UTF-8 even though it has one byte per
    // character.
    const bool ascii = codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII";
    return oneByte && !ascii ? singleByte(printable) : utf8();
}

size_t Charset::glyphEnd(std::string_view text, size_t at) const
{
    if (!m_utf8)
        return at + 1;
    const Unit first = decode(text, at);
    size_t end = at + first.length;
    // An invalid byte, or a character to which charWidth gives a negative width, is a glyph by
    // itself and is never joined.
    if (first.c == INVALID || charWidth(first.c) < 0)
        return end;
    char32_t previous = first.c;
    while (end < text.size()) {
        const Unit next = decode(text, end);
        if (next.c == INVALID)
            break;
        const int width = charWidth(next.c);
        // A zero-width character always joins. After a zero width joiner, a visible non-ASCII
        // character joins too, so a joined sequence stays one glyph.
        const bool joins = width == 0 || (previous == ZERO_WIDTH_JOINER && width > 0 && next.c >= 0x80);
        if (!joins)
            break;
        end += next.length;
        previous = next.c;
    }
    return end;
}

size_t Charset::glyphStart(std::string_view text, size_t at) const
{
    if (!m_utf8)
        return at - 1;
    // Walks glyphs forward from a known start until one reaches `at`. If `at` falls inside a
    // glyph, the glyph holding at - 1 is returned.
    for (size_t start = knownStart(text, at - 1);;) {
        const size_t end = glyphEnd(text, start);
        if (end >= at)
            return start;
        start = end;
    }
}

size_t Charset::boundaryFrom(std::string_view text, size_t at) const
{
    if (!m_utf8 || at >= text.size())
        return at;
    size_t boundary = knownStart(text, at);
    // glyphEnd may jump past `at`, which gives the first boundary after a position inside a glyph.
    while (boundary < at)
        boundary = glyphEnd(text, boundary);
    return boundary;
}

void Charset::appendCells(std::string_view glyph, std::string& shown, std::vector<Cell>& cells) const
{
    const auto lead = static_cast<unsigned char>(glyph[0]);
    if (!m_utf8) {
        if (!m_printable[lead])
            return appendEscaped(lead, shown, cells);
        cells.push_back({uint32_t(shown.size()), uint32_t(shown.size() + 1), 1});
        shown += glyph[0];
        return;
    }
    const Unit first = decode(glyph, 0);
    // Only the first unit is escaped. For an invalid byte that unit is one byte, and a
    // negative-width character is never joined.
    if (first.c == INVALID || charWidth(first.c) < 0) {
        for (size_t i = 0; i < first.length; ++i)
            appendEscaped(static_cast<unsigned char>(glyph[i]), shown, cells);
        return;
    }
    // Marks with nothing to join show on a blank of their own.
    if (charWidth(first.c) == 0) {
        cells.push_back({uint32_t(shown.size()), uint32_t(shown.size() + 1), 1});
        shown += ' ';
    }
    for (size_t at = 0; at < glyph.size();) {
        const Unit unit = decode(glyph, at);
        const int width = charWidth(unit.c);
        // Only characters with a width open a cell. Zero-width ones only stretch the cell before
        // them, and that cell always exists here.
        if (width > 0)
            cells.push_back({uint32_t(shown.size()), uint32_t(shown.size()), uint8_t(width)});
        shown.append(glyph, at, unit.length);
        cells.back().end = uint32_t(shown.size());
        at += unit.length;
    }
}

namespace {

bool isWordByte(char c)
{
    const auto b = static_cast<unsigned char>(c);
    // Bytes from 0x80 up are word bytes, in a single-byte charset too.
    return (b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || b >= 0x80;
}

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

// Back from `at` over bytes that `skip` holds, then over bytes that `stop` does not: every byte
// of a character outside ASCII is a word byte, so this lands on a glyph's start but where a
// mark joins an ASCII character, which the charset mends.
template <class Skip, class Stop>
size_t back(const Charset& charset, std::string_view text, size_t at, Skip skip, Stop stop)
{
    while (at > 0 && skip(text[at - 1]))
        --at;
    // For example, in "foo bar" with at = 7, wordLeft skips no separators, then stops after the
    // space at 4.
    while (at > 0 && !stop(text[at - 1]))
        --at;
    return charset.boundaryFrom(text, at);
}

} // namespace

size_t wordLeft(const Charset& charset, std::string_view text, size_t at)
{
    return back(charset, text, at, [](char c) { return !isWordByte(c); }, [](char c) { return !isWordByte(c); });
}

size_t blankWordLeft(const Charset& charset, std::string_view text, size_t at)
{
    return back(charset, text, at, isBlank, isBlank);
}

size_t wordRight(const Charset& charset, std::string_view text, size_t at)
{
    // Skips separators, then the word; boundaryFrom moves forward out of a glyph that an ASCII
    // character starts.
    while (at < text.size() && !isWordByte(text[at]))
        ++at;
    while (at < text.size() && isWordByte(text[at]))
        ++at;
    return charset.boundaryFrom(text, at);
}

} // namespace lineedit
