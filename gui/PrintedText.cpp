#include "PrintedText.h"

#include "ShownText.h"

#include <algorithm>
#include <utility>

void PrintedText::add(std::string_view latin1)
{
    while (!latin1.empty()) {
        if (std::exchange(afterReturn, false) && latin1.front() == '\n') {
            latin1.remove_prefix(1);
            continue;
        }
        const size_t end = latin1.find_first_of("\r\n");
        const std::string_view part = latin1.substr(0, end);
        const qsizetype room = std::max<qsizetype>(shownLength - length, 0);
        pending.append(QLatin1String(part.data(), std::min(qsizetype(part.size()), room)));
        length += qsizetype(part.size());
        if (end == std::string_view::npos)
            return;
        afterReturn = latin1[end] == '\r';
        endLine();
        latin1.remove_prefix(end + 1);
    }
}

void PrintedText::closeLine()
{
    length = 0;
    afterReturn = false;
    shownMarker.clear();
}

PrintedText::Piece PrintedText::take()
{
    Piece piece;
    piece.replaced = shownMarker.size();
    shownMarker = marker();
    piece.text = std::exchange(pending, QString()) + shownMarker;
    return piece;
}

void PrintedText::endLine()
{
    pending += marker();
    pending += QLatin1Char('\n');
    length = 0;
}

QString PrintedText::marker() const
{
    return length > shownLength ? cutMarker(length) : QString();
}
