/*
 * Draws a prompt and an edited line on a terminal and redraws it with as little output as it can.
 * layOut breaks the text into placed cells with rows and columns, refresh compares them with the
 * layout already on screen and writes only from the first changed cell, and moveTo tracks the
 * terminal cursor in m_row, m_column and m_bottom so that every move is relative. A dumb terminal
 * gets one row that scrolls sideways instead. toEnd and leave put the cursor past the text before
 * other output, and leave makes the next refresh draw anew.
 */
#include "Display.h"

#include <algorithm>
#include <limits>

namespace lineedit {

namespace {

void csi(std::string& out, uint32_t count, char command)
{
    out += "\x1b[";
    out += std::to_string(count);
    out += command;
}

// The first row shown of a layout `rows` tall, on a screen `height` rows high, near `wanted`
// and with the cursor's row in sight.
uint32_t firstRow(uint32_t rows, uint32_t cursorRow, uint32_t height, uint32_t wanted)
{
    // Example: 10 rows on a screen 4 high, with wanted beyond reach, give top 6; a cursor on row 2
    // pulls it to 2.
    if (rows <= height)
        return 0;
    uint32_t top = std::min(wanted, rows - height);
    if (cursorRow < top)
        top = cursorRow;
    if (cursorRow >= top + height)
        top = cursorRow - height + 1;
    return top;
}

} // namespace

Display::Layout Display::layOut(std::string_view prompt, std::string_view line, size_t cursor, uint32_t width) const
{
    Layout layout;
    std::vector<Cell> cells;
    size_t cursorCell = std::numeric_limits<size_t>::max();
    for (const bool isLine : {false, true}) {
        const std::string_view text = isLine ? line : prompt;
        for (size_t at = 0; at < text.size();) {
            // The cursor is found only where a glyph begins; otherwise it falls to the end below.
            if (isLine && at == cursor)
                cursorCell = cells.size();
            const size_t end = m_charset.glyphEnd(text, at);
            m_charset.appendCells(text.substr(at, end - at), layout.shown, cells);
            at = end;
        }
    }
    uint32_t row = 0, column = 0;
    layout.cells.reserve(cells.size());
    for (size_t i = 0; i < cells.size(); ++i) {
        const Cell cell = cells[i];
        if (column + cell.width > width) {
            // A wide character does not start in the last column: a blank fills it.
            if (column < width) {
                layout.cells.push_back({{uint32_t(layout.shown.size()), uint32_t(layout.shown.size() + 1), 1}, row, column});
                layout.shown += ' ';
            }
            ++row, column = 0;
        }
        if (i == cursorCell) {
            layout.cursorCell = layout.cells.size();
            layout.cursorRow = row, layout.cursorColumn = column;
        }
        layout.cells.push_back({cell, row, column});
        column += cell.width;
    }
    // A line that fills its last row leaves the cursor at the start of the next.
    layout.endRow = column >= width ? row + 1 : row;
    layout.endColumn = column >= width ? 0 : column;
    if (cursorCell >= cells.size()) {
        layout.cursorCell = layout.cells.size();
        layout.cursorRow = layout.endRow, layout.cursorColumn = layout.endColumn;
    }
    return layout;
}

bool Display::same(const Layout& a, const Placed& x, const Layout& b, const Placed& y)
{
    return x.row == y.row && x.column == y.column && x.cell.width == y.cell.width &&
           std::string_view(a.shown).substr(x.cell.begin, x.cell.end - x.cell.begin) ==
               std::string_view(b.shown).substr(y.cell.begin, y.cell.end - y.cell.begin);
}

void Display::moveTo(std::string& out, uint32_t row, uint32_t column)
{
    // Moves are relative to the tracked position, so m_row and m_column must match the terminal's
    // cursor.
    if (row < m_row) {
        csi(out, m_row - row, 'A');
    } else if (row > m_row) {
        // Rows below the lowest one drawn do not exist yet: line ends make them.
        const uint32_t existing = std::min(row, std::max(m_bottom, m_row));
        if (existing > m_row)
            csi(out, existing - m_row, 'B');
        for (uint32_t r = existing; r < row; ++r) {
            out += "\r\n";
            m_column = 0;
        }
        m_bottom = std::max(m_bottom, row);
    }
    m_row = row;
    if (column == m_column)
        return;
    // A carriage return reaches column 0 in one byte.
    if (column == 0)
        out += '\r';
    else if (column > m_column)
        csi(out, column - m_column, 'C');
    else
        csi(out, m_column - column, 'D');
    m_column = column;
}

std::string Display::refresh(std::string_view prompt, std::string_view line, size_t cursor, ScreenSize size)
{
    const uint32_t width = uint32_t(std::max(size.columns, 2)), height = uint32_t(std::max(size.rows, 1));
    // Without wrapping, the whole text lies on one row and refreshDumb scrolls it sideways.
    if (m_dumb)
        return refreshDumb(layOut(prompt, line, cursor, std::numeric_limits<uint32_t>::max() / 2), width);
    Layout next = layOut(prompt, line, cursor, width);
    // After a resize or on the first draw, the wanted top is out of reach, so the last rows of the
    // layout are shown.
    const bool known = m_drawn && width == m_width && height == m_height;
    const uint32_t top =
        firstRow(next.endRow + 1, next.cursorRow, height, known ? m_top : std::numeric_limits<uint32_t>::max());
    std::string out;
    if (!known || top != m_top) {
        // Draw anew from the start of the row the window begins on.
        if (known)
            moveTo(out, m_top, 0);
        // Clearing to the end of the screen and forgetting m_screen makes every visible cell count
        // as changed.
        out += "\r\x1b[J";
        m_screen = {};
        m_row = m_bottom = top, m_column = 0;
    }
    const auto visible = [&](const Layout& layout) {
        // Cells come in row order, so those in the window form one run.
        const auto inWindow = [&](const Placed& p) { return p.row >= top && p.row < top + height; };
        const auto begin = std::find_if(layout.cells.begin(), layout.cells.end(), inWindow);
        return std::pair(begin, std::find_if_not(begin, layout.cells.end(), inWindow));
    };
    auto [oldAt, oldEnd] = visible(m_screen);
    auto [newAt, newEnd] = visible(next);
    // Cells that are the same in place, width and bytes are skipped; writing starts at the first
    // that differs and runs to the end of the window.
    while (oldAt != oldEnd && newAt != newEnd && same(m_screen, *oldAt, next, *newAt))
        ++oldAt, ++newAt;
    if (newAt != newEnd) {
        moveTo(out, newAt->row, newAt->column);
        for (auto cell = newAt; cell != newEnd; ++cell)
            out.append(next.shown, cell->cell.begin, cell->cell.end - cell->cell.begin);
        const Placed& last = newEnd[-1];
        // After writing, the terminal cursor sits just past the last cell written.
        m_row = last.row, m_column = last.column + last.cell.width;
        m_bottom = std::max(m_bottom, m_row);
        if (m_column >= width) {
            // The terminal waits at the last column for what comes next; a line end settles it.
            if (newEnd == next.cells.end() && next.endRow < top + height) {
                out += "\r\n";
                m_row = m_bottom = next.endRow, m_column = 0;
            } else {
                m_column = width - 1;
            }
        }
    }
    // What was shown past the new end goes, if the end is in sight.
    if (oldAt != oldEnd && next.endRow < top + height) {
        moveTo(out, next.endRow, next.endColumn);
        out += "\x1b[J";
    }
    moveTo(out, next.cursorRow, next.cursorColumn);
    m_screen = std::move(next);
    m_drawn = true;
    m_width = width, m_height = height, m_top = top;
    return out;
}

std::string Display::refreshDumb(const Layout& layout, uint32_t width)
{
    const uint32_t room = width - 1; // the last column would wrap
    const auto& cells = layout.cells;
    const size_t cursor = layout.cursorCell;
    if (!m_drawn)
        m_first = 0, m_written = 0;
    m_first = std::min(m_first, cursor);
    uint32_t used = cursor < cells.size() ? cells[cursor].cell.width : 1;
    for (size_t i = m_first; i < cursor; ++i)
        used += cells[i].cell.width;
    // m_first moves right until the cells up to and including the cursor's fit, so the line
    // scrolls only as far as the cursor needs.
    while (used > room && m_first < cursor)
        used -= cells[m_first++].cell.width;
    std::string out = "\r";
    uint32_t written = 0, cursorColumn = 0;
    for (size_t i = m_first; i < cells.size() && written + cells[i].cell.width <= room; ++i) {
        if (i == cursor)
            cursorColumn = written;
        out.append(layout.shown, cells[i].cell.begin, cells[i].cell.end - cells[i].cell.begin);
        written += cells[i].cell.width;
    }
    if (cursor >= cells.size() || cursor < m_first)
        cursorColumn = written;
    // Blanks cover what a longer earlier write left, and backspaces bring the cursor back: with 9
    // written before, 5 now and the cursor at 3, 4 blanks then 6 backspaces.
    const uint32_t reach = std::max(written, m_written);
    out.append(reach - written, ' ');
    out.append(reach - cursorColumn, '\b');
    m_written = written;
    m_drawn = true;
    return out;
}

std::string Display::toEnd()
{
    std::string out;
    if (!m_drawn || m_dumb)
        return out;
    // If the end is below the window, the bottom-right cell is as far as the cursor can go.
    if (m_screen.endRow < m_top + m_height)
        moveTo(out, m_screen.endRow, m_screen.endColumn);
    else
        moveTo(out, m_top + m_height - 1, m_width - 1);
    return out;
}

std::string Display::leave()
{
    std::string out = toEnd();
    // A line end is left out only when the cursor already stands at the start of a row below the
    // first, as after a line that filled its last row.
    if (m_dumb || !m_drawn || m_column > 0 || m_row == 0)
        out += "\r\n";
    // The next refresh then draws anew below.
    m_drawn = false;
    return out;
}

} // namespace lineedit
