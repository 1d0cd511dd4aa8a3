#pragma once
// Printed text on its way to the output pane. It is split into lines where the pane splits them,
// and each line keeps only what the pane shows of it.

#include <QString>

#include <string_view>

class PrintedText {
public:
    // Latin-1 text of Print; a line end is "\n", "\r" or "\r\n", also when split between calls.
    void add(std::string_view latin1);
    // Other output follows in the open line's paragraph (call after take): it is no longer
    // printed into.
    void closeLine();

    // What the pane's end takes: `replaced` characters at the end (the marker of the open line's
    // cut, shown before) give way to `text`.
    struct Piece {
        QString text;
        qsizetype replaced = 0;
    };
    Piece take();
    // Whether take() has anything that the pane does not show yet.
    bool waiting() const { return !pending.isEmpty() || marker() != shownMarker; }
    qsizetype waitingCharacters() const { return pending.size(); }

private:
    QString pending;           // text not in the pane yet: whole lines, then the open line's start
    qsizetype length = 0;      // characters printed into the open line, cut or not
    bool afterReturn = false;  // a carriage return ended the last line: a line feed now ends none
    QString shownMarker;       // the open line's marker at the pane's end

    void endLine();
    // What follows the open line's shown part: nothing while it is not cut.
    QString marker() const;
};
