#pragma once
// Printed text on its way to the output pane. It is split into lines where the pane splits them,
// each line keeps only what the pane shows of it, and no more lines wait than the pane keeps.

#include <QString>

#include <string_view>

class PrintedText {
public:
    // The pane keeps at most this many of the newest lines and of their characters.
    PrintedText(qsizetype keptLines, qsizetype keptCharacters) : keptLines(keptLines), keptCharacters(keptCharacters) {}

    // Latin-1 text of Print; a line end is "\n", "\r" or "\r\n", also when split between calls.
    void add(std::string_view latin1);
    // The open line went on past the counted length without being walked to its end.
    void markUncounted() { uncounted = true; }
    bool pastCounted() const;
    // Other output follows in the open line's paragraph (call after take): it is no longer
    // printed into.
    void closeLine();
    // Lets go of the text that waits, as when memory runs out.
    void discardWaiting();

    // What the pane's end takes: `replaced` characters at the end (the marker of the open line's
    // cut, shown before) give way to `text`. When printed lines have gone before reaching the
    // pane, so does everything the pane holds; `dropped` counts the lines that went.
    struct Piece {
        QString text;
        qsizetype replaced = 0;
        qsizetype dropped = 0;
        bool clearsPane = false;
    };
    Piece take();
    // Whether take() has anything that the pane does not show yet.
    bool waiting() const { return !pending.isEmpty() || clearsPane || marker() != shownMarker; }

private:
    qsizetype keptLines;
    qsizetype keptCharacters;
    QString pending;           // text not in the pane yet: whole lines, then the open line's start
    qsizetype pendingLines = 0; // line ends in pending
    qsizetype dropped = 0;     // whole lines that went before reaching the pane
    bool clearsPane = false;
    qsizetype length = 0;      // characters printed into the open line, cut or not
    bool uncounted = false;    // the open line is longer than length
    bool afterReturn = false;  // a carriage return ended the last line: a line feed now ends none
    bool paneLineOpen = false; // the pane's last paragraph holds the open line's beginning
    QString shownMarker;       // the open line's marker at the pane's end

    void endLine();
    void dropOldest();
    // What follows the open line's shown part: nothing while it is not cut.
    QString marker() const;
};
