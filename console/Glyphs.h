#pragma once
// What the editor moves over and shows as one unit, a glyph: a character with the marks that
// join it. The line keeps the bytes as typed; here it is only decided how they look and where
// the cursor may stand.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace lineedit {

// A piece of the screen: the bytes written for it, in the display's own buffer, and its columns
// (1 or 2; marks that take no column travel with the cell before them).
struct Cell {
    uint32_t begin, end;
    uint8_t width;
};

class Charset {
public:
    // The terminal's character set as LC_ALL, LC_CTYPE and LANG name it, the process's locale
    // left as it was: an installed locale of one byte per character is taken as it is; UTF-8
    // stands for everything else, the C locale and locales that are not installed included.
    static Charset fromEnvironment();
    static Charset utf8();
    // Each byte a character; `printable` says which ones the terminal can show as they are.
    static Charset singleByte(const std::array<bool, 256>& printable);

    // The end of the glyph that starts at `at`, which is below text.size().
    size_t glyphEnd(std::string_view text, size_t at) const;
    // The start of the glyph that ends at `at`, which is above 0.
    size_t glyphStart(std::string_view text, size_t at) const;
    // The first glyph boundary at or after `at`.
    size_t boundaryFrom(std::string_view text, size_t at) const;

    // Appends the cells that show one glyph, their bytes to `shown`. Bytes the terminal cannot
    // show as they are show as "^X" (control characters) or "\xHH" (the rest), so that every
    // glyph takes a known number of columns.
    void appendCells(std::string_view glyph, std::string& shown, std::vector<Cell>& cells) const;

private:
    bool m_utf8 = true;
    std::array<bool, 256> m_printable{};
};

// Where the word keys go from `at`, as bash has them: back to the start of a word (Meta+B), on
// to the end of one (Meta+F), and back to the start of a run of non-blanks (Ctrl+W). Words are
// letters and digits, and every character outside ASCII.
size_t wordLeft(const Charset& charset, std::string_view text, size_t at);
size_t wordRight(const Charset& charset, std::string_view text, size_t at);
size_t blankWordLeft(const Charset& charset, std::string_view text, size_t at);

} // namespace lineedit
