#pragma once
// A small model of an xterm-like screen, fed what a program writes to its terminal, to read
// back what a person would see. It knows the few control sequences a line editor needs and
// records any other as a problem; like xterm, it does not re-wrap rows on a resize.

#include <string>
#include <string_view>
#include <vector>

namespace vxctest {

class ScreenModel {
public:
    ScreenModel(int rows, int columns);

    void feed(std::string_view bytes);
    void resize(int rows, int columns);

    // The row's text, a wide character once, without the blanks at its end.
    std::string row(int r) const;
    // The rows from `first` on down to the last that is not blank, joined by "\n".
    std::string text(int first = 0) const;
    int cursorRow() const { return m_row; }
    int cursorColumn() const { return m_column; }
    int rows() const { return m_rows; }
    const std::vector<std::string>& problems() const { return m_problems; }

private:
    struct Cell {
        std::string text = " "; // empty for the right half of a wide character
    };
    int m_rows, m_columns;
    std::vector<std::vector<Cell>> m_screen;
    int m_row = 0, m_column = 0;
    bool m_wrapPending = false;
    std::string m_pending; // an escape sequence or a character not complete yet
    std::vector<std::string> m_problems;

    void print(char32_t c, std::string_view bytes);
    void lineFeed();
    void control(std::string_view sequence);
    void eraseRow(int row, int from);
};

// Columns of a character as the model's terminal shows it.
int modelWidth(char32_t c);

} // namespace vxctest
