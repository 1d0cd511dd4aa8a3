#include "LabelPane.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>

#include <algorithm>
#include <iterator>
#include <new>
#include <utility>

namespace {

// Characters of changed entries that one step takes into the pane: laid out in a few tens of
// milliseconds, and far more than the pane shows at once.
constexpr qsizetype stepCharacters = 250000;

bool sameText(const QString& a, const QString& b)
{
    return a.size() == b.size() && (a.constData() == b.constData() || a == b);
}

bool same(const LabelPane::Entry& a, const LabelPane::Entry& b)
{
    return a.function == b.function && a.key == b.key && sameText(a.head, b.head) && sameText(a.text, b.text);
}

// Labels first, each kind in the order of its keys.
bool before(const LabelPane::Entry& a, const LabelPane::Entry& b)
{
    return a.function != b.function ? !a.function : a.key < b.key;
}

// The entry's text with its line ends as the pane splits them: "\r\n" and "\r" each end a line.
QString paneText(const LabelPane::Entry& entry)
{
    QString text = entry.head + entry.text;
    if (text.contains(QLatin1Char('\r'))) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    return text;
}

int startOf(const QTextDocument& doc, int line)
{
    return doc.findBlockByNumber(line).position();
}

int endOf(const QTextDocument& doc, int line)
{
    const QTextBlock b = doc.findBlockByNumber(line);
    return b.position() + b.length() - 1;
}

} // namespace

LabelPane::LabelPane(QTextEdit* pane, std::function<void()> noRoom)
    : QObject(pane), pane(pane), noRoom(std::move(noRoom))
{
    rest.setSingleShot(true);
    connect(&rest, &QTimer::timeout, this, &LabelPane::stepOn);
}

void LabelPane::show(std::vector<Entry> entries, const QString& page)
{
    wanted = std::move(entries);
    background = page;
    if (wanted.empty() || shown.empty())
        clear();
    step();
    // As after filling it anew: cursor at the end, pane scrolled to the top left.
    pane->moveCursor(QTextCursor::End);
    pane->horizontalScrollBar()->setValue(0);
    pane->verticalScrollBar()->setValue(0);
}

// Nothing may leave a timer's slot by an exception.
void LabelPane::stepOn()
{
    try {
        step();
    } catch (const std::bad_alloc&) {
        noRoom();
    }
}

void LabelPane::clear()
{
    pane->setHtml(QStringLiteral("<body bgcolor=%1>").arg(background));
    pane->document()->setUndoRedoEnabled(false); // read-only: its edits need no undo
    shown.clear();
}

// Walks the entries shown and the entries wanted side by side. Each run of entries that differ
// is one change of the pane; equal entries keep their lines untouched.
void LabelPane::step()
{
    qsizetype budget = stepCharacters;
    std::vector<Shown> now;
    now.reserve(std::max(shown.size(), wanted.size()));
    size_t i = 0;
    size_t j = 0;
    int line = 0;     // the run's first line
    int oldLines = 0; // lines of the shown entries the run replaces
    int newLines = 0;
    QString text;     // the run's new entries
    const auto endRun = [&] {
        replaceLines(line, oldLines, text, newLines, i < shown.size());
        line += newLines;
        oldLines = newLines = 0;
        text.clear();
    };
    const auto add = [&](const Entry& entry) {
        const QString t = paneText(entry);
        const int lines = int(t.count(QLatin1Char('\n'))) + 1;
        if (newLines > 0)
            text += QLatin1Char('\n');
        text += t;
        newLines += lines;
        now.push_back({entry, lines});
        budget -= t.size();
    };
    while ((i < shown.size() || j < wanted.size()) && budget > 0) {
        if (j == wanted.size() || (i < shown.size() && before(shown[i].entry, wanted[j]))) {
            oldLines += shown[i++].lines;
        } else if (i == shown.size() || before(wanted[j], shown[i].entry)) {
            add(wanted[j++]);
        } else if (same(shown[i].entry, wanted[j])) {
            endRun();
            line += shown[i].lines;
            now.push_back(std::move(shown[i++]));
            ++j;
        } else {
            oldLines += shown[i++].lines;
            add(wanted[j++]);
        }
    }
    endRun();
    const bool done = i == shown.size() && j == wanted.size();
    now.insert(now.end(), std::make_move_iterator(shown.begin() + i), std::make_move_iterator(shown.end()));
    shown = std::move(now);
    if (!done)
        rest.start(0);
}

// Lines [line, line + oldLines) of the pane become the text of newLines lines; `more` tells
// whether lines follow them. The line end between two entries goes and comes with an entry.
void LabelPane::replaceLines(int line, int oldLines, const QString& text, int newLines, bool more)
{
    if (oldLines == 0 && newLines == 0)
        return;
    QTextDocument& doc = *pane->document();
    QTextCursor edit(&doc);
    if (oldLines > 0 && newLines > 0) {
        edit.setPosition(startOf(doc, line));
        edit.setPosition(endOf(doc, line + oldLines - 1), QTextCursor::KeepAnchor);
        edit.insertText(text);
    } else if (oldLines > 0) {
        if (more) {
            edit.setPosition(startOf(doc, line));
            edit.setPosition(startOf(doc, line + oldLines), QTextCursor::KeepAnchor);
        } else if (line > 0) {
            edit.setPosition(endOf(doc, line - 1));
            edit.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
        } else {
            edit.select(QTextCursor::Document);
        }
        edit.removeSelectedText();
    } else if (more) {
        edit.setPosition(startOf(doc, line));
        edit.insertText(text + QLatin1Char('\n'));
    } else if (line > 0) {
        edit.movePosition(QTextCursor::End);
        edit.insertText(QLatin1Char('\n') + text);
    } else {
        edit.insertText(text);
    }
}
