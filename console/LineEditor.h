#pragma once
// The prompt's line editor for a person at a terminal: editing keys, the inputs of this and
// earlier sessions on Up, Down and Ctrl+R, and Tab completion of names. Input that does not
// come from a terminal, or output that does not go to one, is read plainly by the console
// instead, so no escape sequence ever reaches a pipe or a file.

#include <memory>
#include <string>

namespace Vexmar {
class CRPNStackEval;
}

class LineEditor {
public:
    // True when standard input and standard output are both terminals.
    static bool wanted();

    // Loads the history; completion reads the names the evaluator knows at each Tab.
    explicit LineEditor(const Vexmar::CRPNStackEval& evaluator);
    ~LineEditor();
    LineEditor(const LineEditor&) = delete;
    LineEditor& operator=(const LineEditor&) = delete;

    // Writes the prompt and reads one line into `line`; false at the end of input.
    bool read(const char* prompt, std::string& line);

private:
    class Session;
    std::unique_ptr<Session> m_session;
};
