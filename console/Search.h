#pragma once
// Ctrl+R: a search back through the history as the text to find is typed, as bash has it.

#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace lineedit {

class Search {
public:
    // Starts at the cursor of the line being edited, which counts as the newest entry.
    Search(const std::deque<std::string>& history, std::string edited, size_t cursor);

    void extend(std::string_view text); // a key of text: the text to find grows
    void older();                       // Ctrl+R again: the match before this one
    void shorten();                     // Backspace: back to where the search stood a key ago

    std::string prompt() const;
    std::string_view line() const { return lineOf(m_steps.back().entry); }
    size_t cursor() const { return m_steps.back().at; }
    // The history entry found; the history's size for the line being edited.
    size_t entry() const { return m_steps.back().entry; }
    const std::string& edited() const { return m_edited; }

private:
    struct Step {
        size_t entry, at, queryLength;
        bool failed;
    };
    const std::deque<std::string>& m_history;
    std::string m_edited;
    std::string m_query;
    std::vector<Step> m_steps; // one for each key, the current last

    std::string_view lineOf(size_t entry) const { return entry == m_history.size() ? m_edited : m_history[entry]; }
    // From `at` in `entry` back: the last match that starts there or before.
    void find(size_t entry, size_t at);
};

} // namespace lineedit
