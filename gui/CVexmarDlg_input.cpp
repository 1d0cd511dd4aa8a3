// The input line's own keys, its history, and the marking of the partner bracket.

#include "CVexmarDlg.h"

#include <QKeyEvent>
#include <QTextCharFormat>
#include <QTextCursor>

namespace {

// Pairs in the order they are tried.
constexpr char16_t bracketPairs[] = u"(){}[]";

bool isBracket(QChar c)
{
    return QStringView(bracketPairs).contains(c);
}

} // namespace

bool CVexmarDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == inputWin && event->type() == QEvent::KeyPress)
        return inputKeyPress(static_cast<QKeyEvent*>(event));
    if (watched == menuBtn && event->type() == QEvent::ToolTip) {
        showMenu();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

// True when the key is consumed; modifier keys make no difference.
bool CVexmarDlg::inputKeyPress(QKeyEvent* event)
{
    lastCursorPos = -1;
    // With a result stored, an operator or arrow key in an empty line starts from "out".
    const bool continuesOut = inputWin->toPlainText().isEmpty() && evaluator.outIndex >= 0;
    const int key = event->key();
    switch (key) {
    case Qt::Key_Exclam:
    case Qt::Key_Ampersand:
    case Qt::Key_Asterisk:
    case Qt::Key_Plus:
    case Qt::Key_Minus:
    case Qt::Key_Slash:
    case Qt::Key_Less:
    case Qt::Key_Equal:
    case Qt::Key_Greater:
    case Qt::Key_Bar:
        if (!continuesOut)
            return false;
        setInputText(QStringLiteral("out") + QChar(key), true);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        on_calcBtn_clicked();
        return true;
    case Qt::Key_Up:
        if (historyIndex > 0) {
            --historyIndex;
            setInputText(history[historyIndex], true);
        }
        return true;
    case Qt::Key_Down:
        if (historyIndex + 1 >= history.size()) {
            clearInput();
        } else {
            ++historyIndex;
            setInputText(history[historyIndex], true);
        }
        return true;
    case Qt::Key_Left:
    case Qt::Key_Right:
        if (!continuesOut)
            return false;
        setInputText(QStringLiteral("out"), key == Qt::Key_Right);
        return true;
    default:
        return false;
    }
}

void CVexmarDlg::setInputText(const QString& text, bool cursorAtEnd)
{
    inputWin->setPlainText(text);
    inputWin->moveCursor(cursorAtEnd ? QTextCursor::End : QTextCursor::Start);
}

void CVexmarDlg::on_inputWin_cursorPositionChanged()
{
    if (inBracketUpdate)
        return;
    lastCursorPos = inputWin->textCursor().position();
    matchBrackets();
}

// An edit that keeps the cursor in place (Delete) gets no cursor signal, so it matches here.
void CVexmarDlg::on_inputWin_textChanged()
{
    if (inBracketUpdate)
        return;
    if (inputWin->textCursor().position() != lastCursorPos)
        matchBrackets();
    lastCursorPos = -1;
}

// Marks the partner of the bracket at the cursor (the one right of it first) with a grey background.
void CVexmarDlg::matchBrackets()
{
    inBracketUpdate = true;
    QTextCursor c = inputWin->textCursor();
    const QTextCursor saved = c;
    const QString t = inputWin->toPlainText();
    const int n = int(t.size());

    int partner = -1;
    if (n > 1) {
        int p = c.position();
        if (p > 0 && (p == n || !isBracket(t[p])))
            --p;
        for (int i = 0; i < 6; i += 2) {
            const QChar open(bracketPairs[i]);
            const QChar close(bracketPairs[i + 1]);
            if (p > 0 && t[p] == close) {
                for (int k = p - 1, depth = 0; k >= 0 && partner < 0; --k) {
                    if (t[k] == close)
                        ++depth;
                    else if (t[k] == open && depth-- == 0)
                        partner = k;
                }
                break;
            }
            if (p + 1 < n && t[p] == open) {
                for (int k = p + 1, depth = 0; k < n && partner < 0; ++k) {
                    if (t[k] == open)
                        ++depth;
                    else if (t[k] == close && depth-- == 0)
                        partner = k;
                }
                break;
            }
        }
    }

    bool moved = false;
    if (bracketMarked) {
        bracketMarked = false;
        c.select(QTextCursor::LineUnderCursor);
        c.setCharFormat(QTextCharFormat());
        inputWin->setTextCursor(c);
        moved = true;
    }
    if (partner >= 0) {
        bracketMarked = true;
        c.setPosition(partner);
        c.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
        QTextCharFormat mark;
        mark.setBackground(QBrush(QColor(QStringLiteral("lightGray"))));
        c.setCharFormat(mark);
        inputWin->setTextCursor(c);
        moved = true;
    }
    if (moved)
        inputWin->setTextCursor(saved);
    inBracketUpdate = false;
}
