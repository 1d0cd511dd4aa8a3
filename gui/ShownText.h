#pragma once
// What the panes show of a text. A pane lays out all it holds, and a long text would take
// seconds, so it shows the beginning and a marker with the whole length; the value and the
// copied result keep the whole text.

#include <QString>

#include <string_view>

// Characters of a text that a pane shows: more than a pane shows at once, and few enough to lay
// out in a small part of a second even wrapped and without a blank, where each row walks the
// text to its end.
inline constexpr qsizetype shownLength = 20000;

QString shownText(const QString& text);
// Converts only the part of the Latin-1 text that is shown.
QString shownText(std::string_view latin1);
