/*
 * Keeps a grid of cells, each holding the bytes of one character, with a cursor and a pending-wrap
 * flag as a terminal does. feed buffers incoming bytes, splits them into CSI sequences, control
 * bytes and UTF-8 characters, and hands each to control or print; an incomplete tail waits in
 * m_pending for the next call. print places characters by modelWidth, scrolling through lineFeed,
 * and joins zero-width ones to the cell before. row and text read the grid back with trailing
 * blanks trimmed, and whatever the model does not interpret is recorded in m_problems rather than
 * acted on.
 */
#include "ScreenModel.h"

#include <algorithm>
#include <cstdlib>

namespace vxctest {

// The zero ranges are checked first; a code in neither list, control codes and 0xFFFD among them,
// is one column. U+4E2D falls in 0x2E80 to 0xA4CF and is 2.
int modelWidth(char32_t c)
{
    // Enough of the tables for what the tests type: CJK, Hangul, fullwidth forms and emoji are
    // wide; combining accents, joiners and variation selectors take no column.
    struct Range {
        char32_t first, last;
    };
    constexpr Range zero[] = {{0x300, 0x36F}, {0x200B, 0x200F}, {0x20D0, 0x20FF}, {0xFE00, 0xFE0F}};
    constexpr Range wide[] = {{0x1100, 0x115F}, {0x2E80, 0xA4CF}, {0xAC00, 0xD7A3}, {0xF900, 0xFAFF},
                              {0xFF00, 0xFF60}, {0xFFE0, 0xFFE6}, {0x1F300, 0x1F64F}, {0x1F900, 0x1F9FF},
                              {0x20000, 0x3FFFD}};
    for (const Range& r : zero)
        if (c >= r.first && c <= r.last)
            return 0;
    for (const Range& r : wide)
        if (c >= r.first && c <= r.last)
            return 2;
    return 1;
}

// Every cell starts as one space, so a fresh row reads back empty after trimming.
ScreenModel::ScreenModel(int rows, int columns)
    : m_rows(rows), m_columns(columns), m_screen(size_t(rows), std::vector<Cell>(size_t(columns)))
{
}

// Rows are cut or padded to the new width with their content kept, never re-wrapped; added rows go
// at the bottom.
void ScreenModel::resize(int rows, int columns)
{
    for (auto& row : m_screen)
        row.resize(size_t(columns));
    // Shrinking 24 rows to 8 with the cursor on row 20 erases 16 top rows and leaves the cursor on
    // row 4.
    while (int(m_screen.size()) > rows) {
        // xterm keeps the rows around the cursor: the top ones go.
        if (m_row > 0) {
            m_screen.erase(m_screen.begin());
            --m_row;
        } else {
            // With the cursor on the top row, rows below it are dropped instead.
            m_screen.pop_back();
        }
    }
    m_screen.resize(size_t(rows), std::vector<Cell>(size_t(columns)));
    m_rows = rows, m_columns = columns;
    // The cleared wrap flag means the next character lands in that clamped column rather than on a
    // new row.
    m_column = std::min(m_column, columns - 1);
    m_wrapPending = false;
}

// At the bottom row the top row scrolls off and a blank one is added, the cursor staying on the
// last row; the column is untouched, so callers reset it when they need column 0.
void ScreenModel::lineFeed()
{
    if (m_row + 1 < m_rows) {
        ++m_row;
        return;
    }
    m_screen.erase(m_screen.begin());
    m_screen.emplace_back(size_t(m_columns));
}

// Blanks cells from `from` to the row's end; a `from` past the end erases nothing.
void ScreenModel::eraseRow(int row, int from)
{
    for (int c = from; c < m_columns; ++c)
        m_screen[size_t(row)][size_t(c)] = Cell{};
}

void ScreenModel::print(char32_t c, std::string_view bytes)
{
    const int width = modelWidth(c);
    if (width == 0) {
        // Joins the character before the cursor.
        int column = m_wrapPending ? m_column : m_column - 1;
        while (column > 0 && m_screen[size_t(m_row)][size_t(column)].text.empty())
            --column;
        // At column 0 with no wrap pending, column is -1 and the mark is dropped.
        if (column >= 0)
            m_screen[size_t(m_row)][size_t(column)].text += bytes;
        return;
    }
    // A wide character that does not fit moves whole to the next row: in 10 columns with the
    // cursor at 9, it starts the next row and cell 9 stays as it was.
    if (m_wrapPending || m_column + width > m_columns) {
        m_column = 0;
        lineFeed();
    }
    m_wrapPending = false;
    auto& row = m_screen[size_t(m_row)];
    row[size_t(m_column)].text = std::string(bytes);
    // The right half is emptied so row() emits the wide character once.
    if (width == 2)
        row[size_t(m_column + 1)].text.clear();
    m_column += width;
    // Reaching the margin keeps the cursor on the last column with a wrap pending, so a CR there
    // returns to the same row's start.
    if (m_column >= m_columns) {
        m_column = m_columns - 1;
        m_wrapPending = true;
    }
}

void ScreenModel::control(std::string_view sequence)
{
    // sequence: ESC "[" parameters final
    const char final = sequence.back();
    // ESC [ 1 2 A gives parameters "12"; atoi reads only a leading number, so "2;5" counts as 2.
    const std::string parameters(sequence.substr(2, sequence.size() - 3));
    if (!parameters.empty() && parameters[0] == '?')
        return; // modes of the terminal, such as bracketed paste
    const int n = parameters.empty() ? 1 : std::atoi(parameters.c_str());
    // Any sequence, even one recorded as unknown, clears the pending wrap.
    m_wrapPending = false;
    switch (final) {
    case 'A':
        m_row = std::max(0, m_row - n);
        return;
    case 'B':
        m_row = std::min(m_rows - 1, m_row + n);
        return;
    case 'C':
        m_column = std::min(m_columns - 1, m_column + n);
        return;
    case 'D':
        m_column = std::max(0, m_column - n);
        return;
    case 'H':
        if (parameters.empty()) {
            m_row = m_column = 0;
            return;
        }
        break;
    case 'K':
        if (parameters.empty()) {
            eraseRow(m_row, m_column);
            return;
        }
        break;
    case 'J':
        if (parameters.empty()) {
            eraseRow(m_row, m_column);
            for (int r = m_row + 1; r < m_rows; ++r)
                eraseRow(r, 0);
            return;
        }
        if (parameters == "2") {
            for (int r = 0; r < m_rows; ++r)
                eraseRow(r, 0);
            return;
        }
        break;
    }
    // Any final byte or parameter form not handled above lands here.
    m_problems.push_back("unknown sequence ESC" + std::string(sequence.substr(1)));
}

void ScreenModel::feed(std::string_view bytes)
{
    // Bytes left from the previous call come first, so a sequence or character split across reads
    // is parsed whole.
    m_pending += bytes;
    size_t at = 0;
    while (at < m_pending.size()) {
        const auto c = static_cast<unsigned char>(m_pending[at]);
        if (c == 0x1b) {
            // An ESC alone at the end waits for its next byte.
            if (at + 1 >= m_pending.size())
                break;
            if (m_pending[at + 1] != '[') {
                m_problems.push_back("unknown escape ESC " + std::string(1, m_pending[at + 1]));
                at += 2;
                continue;
            }
            size_t end = at + 2;
            // A CSI ends at its first byte in 0x40 to 0x7E; until that arrives the whole sequence
            // waits in m_pending.
            while (end < m_pending.size() && !(m_pending[end] >= 0x40 && m_pending[end] <= 0x7E))
                ++end;
            if (end >= m_pending.size())
                break;
            control(std::string_view(m_pending).substr(at, end + 1 - at));
            at = end + 1;
        } else if (c < 0x20 || c == 0x7F) {
            if (c == '\r')
                m_column = 0, m_wrapPending = false;
            else if (c == '\n')
                lineFeed(), m_wrapPending = false;
            else if (c == '\b')
                m_column = std::max(0, m_column - 1), m_wrapPending = false;
            else if (c != '\a')
                m_problems.push_back("control byte " + std::to_string(c));
            ++at;
        } else {
            // UTF-8; a byte that starts no character counts as one column, as a terminal of one
            // byte per character would show it.
            size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
            // A lead byte whose continuation bytes have not arrived yet waits in m_pending.
            if (at + length > m_pending.size())
                break;
            // The mask keeps the lead byte's payload bits: for length 3 it is 0x3F >> 2 = 0x0F, so
            // E4 B8 AD gives 4, then 4 << 6 | 0x38, then that << 6 | 0x2D = 0x4E2D.
            char32_t code = length == 1 ? c : c & (0x3F >> (length - 1));
            // A lone continuation byte 0x80 to 0xBF has length 1 and is invalid; bytes below 0x80
            // are ASCII.
            bool valid = length > 1 || c < 0x80;
            for (size_t i = 1; i < length && valid; ++i) {
                const auto next = static_cast<unsigned char>(m_pending[at + i]);
                valid = (next & 0xC0) == 0x80;
                code = code << 6 | (next & 0x3F);
            }
            // An invalid sequence consumes only its first byte, printed as U+FFFD with that raw
            // byte as its text; the bytes after it are parsed again on the next pass.
            if (!valid)
                length = 1, code = 0xFFFD;
            print(code, std::string_view(m_pending).substr(at, length));
            at += length;
        }
    }
    // Only the parsed prefix is dropped; an incomplete tail stays for the next feed.
    m_pending.erase(0, at);
}

std::string ScreenModel::row(int r) const
{
    std::string text;
    for (const Cell& cell : m_screen[size_t(r)])
        text += cell.text;
    // An all-space row gives "" because find_last_not_of returns npos and npos + 1 wraps to 0.
    return text.substr(0, text.find_last_not_of(' ') + 1);
}

std::string ScreenModel::text(int first) const
{
    int last = m_rows - 1;
    // Blank rows at the bottom are skipped; when every row from `first` on is blank, or `first`
    // lies past the last row, the result is "".
    while (last >= first && row(last).empty())
        --last;
    std::string text;
    for (int r = first; r <= last; ++r)
        text += row(r) + (r < last ? "\n" : "");
    return text;
}

} // namespace vxctest
