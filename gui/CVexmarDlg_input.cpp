// The input line's own keys, its history, and the marking of the partner bracket.

#include "CVexmarDlg.h"

#include <QKeyEvent>
#include <QTextCursor>
#include <QTextEdit>
#include <QWindow>

namespace {

// Pairs in the order they are tried.
constexpr char16_t bracketPairs[] = u"(){}[]";

bool isBracket(QChar c)
{
    return QStringView(bracketPairs).contains(c);
}

// The position of the partner of the bracket at the cursor, -1 for none. The bracket right of
// the cursor has priority; a bracket is never its own partner and kinds do not mix.
int partnerBracket(const QString& t, int cursor)
{
    const int n = int(t.size());
    if (n <= 1)
        return -1;
    int p = cursor;
    if (p > 0 && (p == n || !isBracket(t[p])))
        --p;
    for (int i = 0; i < 6; i += 2) {
        const QChar open(bracketPairs[i]);
        const QChar close(bracketPairs[i + 1]);
        if (p > 0 && t[p] == close) {
            for (int k = p - 1, depth = 0; k >= 0; --k) {
                if (t[k] == close)
                    ++depth;
                else if (t[k] == open && depth-- == 0)
                    return k;
            }
            return -1;
        }
        if (p + 1 < n && t[p] == open) {
            for (int k = p + 1, depth = 0; k < n; ++k) {
                if (t[k] == open)
                    ++depth;
                else if (t[k] == close && depth-- == 0)
                    return k;
            }
            return -1;
        }
    }
    return -1;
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
    if (watched == windowHandle() && event->type() == QEvent::Expose && windowHandle()->isExposed()) {
        watched->removeEventFilter(this);
        setGeometry(fitToScreen(geometry())); // framed by now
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

// Marks the partner of the bracket at the cursor with a grey background. The mark is drawn over
// the text, not stored in it, so undo and redo never see it and the cursor never moves.
void CVexmarDlg::matchBrackets()
{
    inBracketUpdate = true;
    const int partner = partnerBracket(inputWin->toPlainText(), inputWin->textCursor().position());
    if (partner >= 0 || bracketMarked) {
        QList<QTextEdit::ExtraSelection> marks;
        if (partner >= 0) {
            QTextEdit::ExtraSelection mark;
            mark.cursor = QTextCursor(inputWin->document());
            mark.cursor.setPosition(partner);
            mark.cursor.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);
            mark.format.setBackground(QBrush(QColor(QStringLiteral("lightGray"))));
            marks << mark;
        }
        inputWin->setExtraSelections(marks);
    }
    bracketMarked = partner >= 0;
    inBracketUpdate = false;
}
