#pragma once
// Keeps the terminal showing the prompt and the line, with the cursor where the next key acts.
// The editor's only knowledge of the screen is what it drew itself since the prompt: a refresh
// rewrites from the first cell that differs, so typing costs the typed text. A terminal that
// knows no cursor movement ("dumb") gets one row that scrolls sideways, redrawn with CR and
// backspaces.

#include "Glyphs.h"

#include <string>
#include <string_view>
#include <vector>

namespace lineedit {

struct ScreenSize {
    int columns, rows;
};

class Display {
public:
    Display(const Charset& charset, bool dumb) : m_charset(charset), m_dumb(dumb) {}

    // What to write so that the terminal shows `prompt` and `line` with the cursor before
    // line[cursor]. A line taller than the screen shows the rows around the cursor.
    std::string refresh(std::string_view prompt, std::string_view line, size_t cursor, ScreenSize size);

    // What to write to leave the cursor after the shown line, at the start of a row of its own;
    // the next refresh starts afresh there.
    std::string leave();
    // What to write to put the cursor after the shown line, which stays as it is.
    std::string toEnd();
    // The screen is no longer known, after a resize or when the program was stopped: the next
    // refresh draws anew from the start of the cursor's row.
    void forget() { m_drawn = false; }

private:
    struct Placed {
        Cell cell;
        uint32_t row, column;
    };
    struct Layout {
        std::string shown;
        std::vector<Placed> cells;
        uint32_t cursorRow = 0, cursorColumn = 0, endRow = 0, endColumn = 0;
        size_t cursorCell = 0; // the cell the cursor stands on, or cells.size() at the end
    };

    const Charset& m_charset;
    const bool m_dumb;
    bool m_drawn = false;
    Layout m_screen; // what the terminal shows, of which the rows from m_top on
    uint32_t m_width = 0, m_height = 0, m_top = 0;
    uint32_t m_row = 0, m_column = 0; // the terminal's cursor, in rows and columns of the layout
    uint32_t m_bottom = 0;            // the lowest row that exists on the screen
    size_t m_first = 0;               // dumb: the first cell shown
    uint32_t m_written = 0;           // dumb: the columns written

    Layout layOut(std::string_view prompt, std::string_view line, size_t cursor, uint32_t width) const;
    static bool same(const Layout& a, const Placed& x, const Layout& b, const Placed& y);
    void moveTo(std::string& out, uint32_t row, uint32_t column);
    std::string refreshDumb(const Layout& layout, uint32_t width);
};

} // namespace lineedit
