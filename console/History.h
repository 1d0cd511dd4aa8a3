#pragma once
// The inputs of this and earlier sessions, kept in a file in the user's state directory: the
// newest 1000 lines, and no more than 1 MiB of them. An input is appended to the file under a
// lock, so sessions side by side lose none of each other's; now and then, and when a session
// ends, the file is cut back to that bound in place, so a symbolic link stays a link and the
// file keeps its owner. A file deleted meanwhile stays gone with what it held. A history that
// cannot be kept is turned off for the session, saying so once.

#include <cstddef>
#include <deque>
#include <string>

namespace lineedit {

constexpr size_t HISTORY_LINES = 1000;
constexpr size_t HISTORY_BYTES = size_t(1) << 20; // line ends included; a longer line is not kept

class History {
public:
    History();
    ~History();
    History(const History&) = delete;
    History& operator=(const History&) = delete;

    // The inputs for Up and Ctrl+R, oldest first: the file's when the session began, then the
    // session's own, within the same bound.
    const std::deque<std::string>& lines() const { return m_lines; }
    void add(const std::string& line);

private:
    std::string m_path;
    std::deque<std::string> m_lines;
    size_t m_bytes = 0;        // of m_lines, line ends included
    bool m_on = false;
    bool m_wrote = false;      // this session appended to the file
    size_t m_sinceCut = 0;     // lines appended since this session last cut the file back

    bool append(const std::string& line);
    void turnOff(const std::string& reason);
};

} // namespace lineedit
