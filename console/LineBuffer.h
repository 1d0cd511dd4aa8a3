#pragma once
// The line being edited: its bytes, the cursor, the steps to undo, and the ring of killed text.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace lineedit {

class LineBuffer {
public:
    const std::string& text() const { return m_text; }
    size_t cursor() const { return m_cursor; }

    void moveTo(size_t at);
    // Replaces text[from, to) with `with` and puts the cursor after it: one step to undo, but text
    // typed in a row makes one step up to a word's length, as in bash.
    void replace(size_t from, size_t to, std::string_view with, bool typed = false);
    // Another line to edit, the cursor at its end, with nothing to undo.
    void reset(std::string_view text);
    // False when there is nothing to undo.
    bool undo();

private:
    struct Step {
        size_t at;
        std::string removed;
        size_t inserted; // bytes put in at `at`
        size_t cursor;   // before the step
        unsigned keys;   // typed keys joined in this step; 0 for other edits
    };
    std::string m_text;
    size_t m_cursor = 0;
    std::vector<Step> m_steps;
    bool m_typing = false; // the last change was typed text and the cursor stayed after it
};

// Killed text, newest last; kills in a row make one piece.
class KillRing {
public:
    // `after` joins to the end of the newest piece, else to its start, when `join`.
    void kill(std::string_view text, bool join, bool after);
    // The newest piece; empty when nothing was killed.
    std::string_view newest() const;
    // The piece before the newest becomes the newest, the newest the oldest.
    void rotate();

private:
    std::vector<std::string> m_pieces;
};

} // namespace lineedit
