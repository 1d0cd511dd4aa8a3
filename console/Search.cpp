/*
 * Runs a Ctrl+R search with one Step for each key, so shorten only pops the last step and cuts the
 * query back to that step's length. extend and older search back from the current match with find.
 * find pushes a step for the match it finds, or a copy of the last step marked failed.
 */
#include "Search.h"

namespace lineedit {

Search::Search(const std::deque<std::string>& history, std::string edited, size_t cursor)
    : m_history(history), m_edited(std::move(edited))
{
    m_steps.push_back({m_history.size(), cursor, 0, false});
}

void Search::find(size_t entry, size_t at)
{
    // e runs from entry down to 0 inclusive; the e-- > 0 form stops without wrapping below zero.
    for (size_t e = entry + 1; e-- > 0;) {
        const std::string_view line = lineOf(e);
        // Only the first entry is limited to matches starting at `at` or before; older entries are
        // searched whole.
        const size_t found = line.rfind(m_query, e == entry ? at : std::string_view::npos);
        if (found != std::string_view::npos) {
            m_steps.push_back({e, found, m_query.size(), false});
            return;
        }
    }
    Step failed = m_steps.back();
    failed.queryLength = m_query.size();
    failed.failed = true;
    m_steps.push_back(failed);
}

void Search::extend(std::string_view text)
{
    m_query += text;
    find(entry(), cursor());
}

void Search::older()
{
    // An empty query leaves the search as it stands.
    if (m_query.empty())
        return;
    const Step now = m_steps.back();
    if (now.at > 0)
        find(now.entry, now.at - 1);
    else if (now.entry > 0)
        find(now.entry - 1, std::string_view::npos);
    else
        m_steps.push_back({now.entry, now.at, m_query.size(), true});
}

void Search::shorten()
{
    if (m_steps.size() > 1)
        m_steps.pop_back();
    m_query.resize(m_steps.back().queryLength);
}

std::string Search::prompt() const
{
    return (m_steps.back().failed ? "(failed reverse-i-search)`" : "(reverse-i-search)`") + m_query + "': ";
}

} // namespace lineedit
