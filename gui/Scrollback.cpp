#include "Scrollback.h"

#include "ShownText.h"

#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace {

// The paragraph where the next text goes, when it is still empty, holds no line.
int lineCount(const QTextDocument& pane, int first)
{
    return pane.blockCount() - first - (pane.lastBlock().length() == 1 ? 1 : 0);
}

} // namespace

void Scrollback::trim(QTextDocument& pane, bool exact)
{
    const int first = firstLine();
    const int lines = lineCount(pane, first);
    const int top = first ? pane.firstBlock().next().position() : 0;
    const qsizetype characters = pane.characterCount() - top;
    const qsizetype lineSlack = exact ? 0 : keptLines / 10;
    const qsizetype characterSlack = exact ? 0 : keptCharacters / 10;
    if (lines <= keptLines + lineSlack && characters <= keptCharacters + characterSlack)
        return;
    // The first line kept: no more than keptLines lines follow it, nor keptCharacters characters.
    int kept = first + std::max(lines - int(keptLines), 0);
    if (characters > keptCharacters) {
        const QTextBlock over = pane.findBlock(int(top + characters - keptCharacters));
        kept = std::max(kept, over.blockNumber() + 1);
    }
    // The newest line stays, however long.
    kept = std::min(kept, first + lines - 1);
    drop(pane, kept);
}

void Scrollback::dropAll(QTextDocument& pane)
{
    const int first = firstLine();
    const int lines = lineCount(pane, first);
    if (lines > 0)
        drop(pane, first + lines);
}

void Scrollback::count(QTextDocument& pane, qsizetype lines)
{
    if (lines == 0)
        return;
    const bool marked = dropped > 0;
    dropped += lines;
    mark(pane, marked);
}

// Lines from the first to upTo (a paragraph number) go.
void Scrollback::drop(QTextDocument& pane, int upTo)
{
    const int first = firstLine();
    if (upTo <= first)
        return;
    QTextCursor gone(&pane);
    gone.setPosition(pane.findBlockByNumber(first).position());
    if (upTo < pane.blockCount())
        gone.setPosition(pane.findBlockByNumber(upTo).position(), QTextCursor::KeepAnchor);
    else
        gone.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
    gone.removeSelectedText();
    count(pane, upTo - first);
}

void Scrollback::mark(QTextDocument& pane, bool marked)
{
    const QString text = QStringLiteral("\u2026 (%1 earlier lines dropped)").arg(groupedNumber(dropped));
    QTextCursor top(&pane);
    if (marked) {
        top.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
        top.insertText(text);
        return;
    }
    top.insertBlock(); // the first line keeps its paragraph format
    top.movePosition(QTextCursor::Start);
    QTextBlockFormat left;
    left.setAlignment(Qt::AlignLeft);
    top.setBlockFormat(left);
    top.insertText(text);
}
