#pragma once
// What the panes show of a text. A pane lays out all it holds, and a long text would take
// seconds, so it shows the beginning and a marker with the length; only Ctrl+Q makes a
// result's whole text, when asked.

#include "DataObject.h"

#include <QString>

#include <string>
#include <unordered_map>

// Characters of a text that a pane shows: more than a pane shows at once, and few enough to lay
// out in a small part of a second even wrapped and without a blank, where each row walks the
// text to its end.
inline constexpr qsizetype shownLength = 20000;

// Past the cut, a value's text is counted this far, then given as "more than" that.
inline constexpr qsizetype countedLength = 1000000;

QString shownText(const QString& text);
// The shown text of a value, strings quoted. Only the shown part of it is made and only the
// counted part walked, so a list whose shared parts make it wider than memory costs no more.
QString shownText(const Vexmar::DataObject& value);
// A count with its thousands separated by commas.
QString groupedNumber(qsizetype number);
// What follows the shown beginning of a text of `length` characters.
QString cutMarker(qsizetype length);
// What follows the shown beginning of a text that goes on past the `counted` characters.
QString moreMarker(qsizetype counted);

// The shown texts of values, kept while a value keeps its shared part. Holding the part keeps
// it shared, and a shared part is copied before any change: the same part has the same text.
class ShownValueTexts {
public:
    // The value's text with strings quoted, as shownText shows it.
    QString text(const Vexmar::DataObject& value);
    // Keeps the shown text already made for the value, so it is not made again.
    void add(const Vexmar::DataObject& value, const QString& shown);
    // Forgets the values not asked for since the last call, and lets their parts go.
    void dropUnused();

private:
    struct Entry {
        Vexmar::DataObject value;
        std::string numberFormat;
        QString shown;
        bool used;
    };
    std::unordered_map<const void*, Entry> entries;

    const Entry* find(const Vexmar::DataObject& value);
};
