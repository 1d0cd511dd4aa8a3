#pragma once
// The output pane keeps its newest lines, as a terminal keeps its scrollback: the oldest go
// first, and a line at the top says how many went. A line is a paragraph of the pane; the empty
// paragraph where the next text goes is none.

#include <QtGlobal>

class QTextDocument;

class Scrollback {
public:
    Scrollback(qsizetype keptLines, qsizetype keptCharacters) : keptLines(keptLines), keptCharacters(keptCharacters) {}

    // After text was added at the end. The pane may pass its bounds by a tenth before the oldest
    // lines go, so that the top changes seldom; `exact` trims it to them.
    void trim(QTextDocument& pane, bool exact = false);
    // Every line goes: as many printed lines follow as the pane keeps.
    void dropAll(QTextDocument& pane);
    // Lines that went before they reached the pane.
    void count(QTextDocument& pane, qsizetype lines);
    // The pane was emptied.
    void restart() { dropped = 0; }

private:
    qsizetype keptLines;
    qsizetype keptCharacters;
    qsizetype dropped = 0; // when above 0, the pane's first paragraph says so

    int firstLine() const { return dropped > 0 ? 1 : 0; }
    void drop(QTextDocument& pane, int upTo);
    void mark(QTextDocument& pane, bool marked);
};
