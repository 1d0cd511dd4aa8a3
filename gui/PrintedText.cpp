/*
 * Splits Latin-1 printed text into pane lines and keeps of each only the first shownLength
 * characters, while length still counts them all. Each finished line gets its cut marker and a
 * line feed in pending; take() then hands the pane that text plus the open line's current marker,
 * and records the marker as shownMarker so the next take() replaces it. When pending outgrows the
 * bounds, dropOldest() removes its oldest lines and sets clearsPane, and dropped counts what went.
 */
#include "PrintedText.h"

#include "ShownText.h"

#include <algorithm>
#include <utility>

void PrintedText::add(std::string_view latin1)
{
    while (!latin1.empty()) {
        // A "\r" that ended the previous call sets afterReturn; a "\n" at the start of this call
        // is the rest of that "\r\n" and ends no line. The exchange clears the flag in either
        // case.
        if (std::exchange(afterReturn, false) && latin1.front() == '\n') {
            latin1.remove_prefix(1);
            continue;
        }
        const size_t end = latin1.find_first_of("\r\n");
        const std::string_view part = latin1.substr(0, end);
        // With length 19,990 and a 30-character part, only 10 characters are appended, yet length
        // becomes 20,020, which the marker later reports.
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

bool PrintedText::pastCounted() const
{
    return length > countedLength;
}

void PrintedText::closeLine()
{
    length = 0;
    uncounted = false;
    afterReturn = false;
    paneLineOpen = false;
    shownMarker.clear();
}

void PrintedText::discardWaiting()
{
    pending = QString();
    pendingLines = 0;
}

PrintedText::Piece PrintedText::take()
{
    // endLine() lets pending reach twice the bounds, so the trimming to the bounds happens here,
    // once per take.
    if (pendingLines > keptLines || pending.size() > keptCharacters)
        dropOldest();
    Piece piece;
    piece.dropped = std::exchange(dropped, 0);
    piece.clearsPane = std::exchange(clearsPane, false);
    // A cleared pane no longer holds the old marker, so nothing at its end is replaced.
    piece.replaced = piece.clearsPane ? 0 : shownMarker.size();
    shownMarker = marker();
    piece.text = std::exchange(pending, QString()) + shownMarker;
    pendingLines = 0;
    paneLineOpen = length > 0;
    return piece;
}

void PrintedText::endLine()
{
    pending += marker();
    pending += QLatin1Char('\n');
    ++pendingLines;
    length = 0;
    uncounted = false;
    if (pendingLines > 2 * keptLines || pending.size() > 2 * keptCharacters)
        dropOldest();
}

// Only the newest lines can reach the pane, and they fill it: the older ones go now, and what
// the pane holds goes when they arrive. A first line that continues the pane's open line is
// counted there, as that paragraph.
void PrintedText::dropOldest()
{
    qsizetype cut = 0;
    qsizetype lines = pendingLines;
    while (lines > 0 && (lines > keptLines || pending.size() - cut > keptCharacters)) {
        cut = pending.indexOf(QLatin1Char('\n'), cut) + 1;
        --lines;
    }
    if (lines == pendingLines)
        return;
    // A first line that continued the pane's open paragraph is not counted here.
    dropped += pendingLines - lines - (paneLineOpen ? 1 : 0);
    paneLineOpen = false;
    pendingLines = lines;
    pending.remove(0, cut);
    clearsPane = true;
}

QString PrintedText::marker() const
{
    if (uncounted)
        return moreMarker(countedLength);
    return length > shownLength ? cutMarker(length) : QString();
}
