#pragma once
// The inputs of this and earlier sessions, kept in a file in the user's state directory. A
// history that cannot be kept is turned off for the session, saying so once.

#include <deque>
#include <string>

namespace lineedit {

class History {
public:
    History();
    // The inputs for Up and Ctrl+R, oldest first: the file's when the session began, then the
    // session's own.
    const std::deque<std::string>& lines() const { return m_session; }
    void add(const std::string& line);

private:
    std::string m_path;
    std::deque<std::string> m_lines; // the file's
    std::deque<std::string> m_session;
    bool m_on = false;

    bool load();
    bool save() const;
    void turnOff(const std::string& reason);
};

} // namespace lineedit
