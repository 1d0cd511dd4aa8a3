// The road of one input through the engine, and the panes that show what comes back.

#include "CVexmarDlg.h"

#include "ErrBase.h"
#include "LabelPane.h"
#include "MyCallback.h"
#include "OutNames.h"
#include "ShownText.h"

#include <QAction>
#include <QCloseEvent>
#include <QScopeGuard>
#include <QTextBlock>
#include <QTextBlockFormat>
#include <QTextBoundaryFinder>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>
#include <cstdint>
#include <new>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace {

// What a failed stage leaves behind: the message and the input range to select.
struct Failure {
    QString text;
    int position;
    int length;
};

Failure failureOf(Vexmar::ErrBase& e)
{
    // The position is read signed: the END token's all-ones position selects nothing.
    return {QString::fromLatin1(e.GetErrorMessage()), static_cast<int32_t>(e.token.pos),
            int(std::string(e.token).size())};
}

// A position inside a character moved to the character's start, or to its end.
int characterEdge(const QString& text, int position, bool toEnd)
{
    QTextBoundaryFinder characters(QTextBoundaryFinder::Grapheme, text);
    characters.setPosition(position);
    if (characters.isAtBoundary())
        return position;
    return int(toEnd ? characters.toNextBoundary() : characters.toPreviousBoundary());
}

// Printed text reaches the output pane this often, in milliseconds, while an evaluation runs.
constexpr qint64 printInterval = 100;

// A printed value's text is made in pieces of this many characters.
constexpr size_t printPiece = 1 << 16;

// Printed text found no memory: the evaluation stops, and the input ends with an error line.
struct NoRoomToPrint {};

QString noRoomText()
{
    return CVexmarDlg::tr("error: 'not enough memory to show the result'");
}

} // namespace

void CVexmarDlg::calculate(const QString& expression)
{
    appendOutput(shownText(expression), true, true);
    std::istringstream input(expression.toLatin1().toStdString());
    Vexmar::RPNStack_t program;

    std::optional<Failure> failure;
    try {
        parser.parse(&input, &program);
    } catch (Vexmar::ErrBase& e) {
        failure = failureOf(e);
    } catch (...) {
        failure = Failure{tr("unknown exception in parser occured"), 1, int(expression.size())};
    }

    QString text;
    if (!failure) {
        rememberInput(expression);
        setCalculating(true);
        printedLost = false;
        try {
            text = showResult(evaluator.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr));
        } catch (Vexmar::ErrBase& e) {
            failure = failureOf(e);
        } catch (const NoRoomToPrint&) {
        } catch (...) {
            failure = Failure{tr("unknown exception in evaluator occured"), 1, int(expression.size())};
        }
        if (std::exchange(printedLost, false))
            failure = Failure{noRoomText(), 0, 0};
    }
    if (failure) {
        markError(failure->position, failure->length);
        text = failure->text;
    }
    showOutcome(text);
    leaveBusy();
}

// The result line or message, if any, then the labels. Memory may run out while they are made.
void CVexmarDlg::showOutcome(const std::optional<QString>& line)
{
    try {
        if (line)
            appendOutput(*line, false, true);
        updateLabelWin();
    } catch (const std::bad_alloc&) {
        showNoRoom();
    }
}

// The labels keep their values, the window goes on, and an error line tells what happened.
void CVexmarDlg::showNoRoom()
{
    labelTexts = {};
    try {
        labelPane->show({}, bgColor);
        appendOutput(noRoomText(), false, true);
    } catch (...) {
        // Even the error line found no room; the next input shows the panes again.
    }
}

// The newest entry is last; an input seen before moves there instead of being stored twice.
void CVexmarDlg::rememberInput(const QString& expression)
{
    const qsizetype old = history.lastIndexOf(expression);
    if (old >= 0)
        history.removeAt(old);
    history.append(expression);
}

// Returns the result line; the number pane and the copied result follow the value.
QString CVexmarDlg::showResult(Vexmar::DataObject r)
{
    QString text;
    if (r.did == Vexmar::DataObject::NUMBER)
        updateBaseWin(r.number);
    if (r.did != Vexmar::DataObject::MESSAGE) {
        const QString shown = shownText(r);
        lastResult = LastResult{r, Vexmar::DataObject::format_number};
        labelTexts.add(r, shown); // the label "out" holds the same value
        text = QStringLiteral("%1[%2] = %3")
                   .arg(QString::fromLatin1(Vexmar::OUT_LIST), QString::number(evaluator.outIndex), shown);
    } else {
        text = shownText(r);
    }
    clearInput();
    // A number has no compound part, and freeing one that is not there throws.
    if (r.hasCompound())
        r.deleteCompound();
    return text;
}

// Selects the offending part of the input; the input text itself stays for correction.
void CVexmarDlg::markError(int position, int length)
{
    if (position < 1)
        return;
    const int last = int(inputWin->toPlainText().size());
    const int start = position - 1;
    if (start > last)
        return;
    // The engine counts a question mark for each half of a surrogate pair and for each accent
    // of a letter: a mark that began or ended inside such a character takes all of it, or
    // typing over the mark would leave half a character behind.
    const QString text = inputWin->toPlainText();
    QTextCursor cursor = inputWin->textCursor();
    cursor.setPosition(characterEdge(text, start, false));
    // An end beyond the text leaves the cursor at the start without a selection.
    if (length > 0 && length <= last - start)
        cursor.setPosition(characterEdge(text, start + length, true), QTextCursor::KeepAnchor);
    inputWin->setTextCursor(cursor);
}

void CVexmarDlg::on_calcBtn_clicked()
{
    if (isCalculating) {
        evaluator.breakRequested = true;
        return;
    }
    const QString expression = inputWin->toPlainText();
    if (!expression.isEmpty())
        calculate(expression);
}

void CVexmarDlg::setCalculating(bool busy)
{
    isCalculating = busy;
    clearAllAction->setEnabled(!busy);
    if (busy) {
        calcBtn->setText(tr("Break ..."));
        // Keys typed ahead reach nothing: neither the old input nor Break, which stays a click.
        // A disabled input line would hand its focus on to the button.
        calcBtn->setFocusPolicy(Qt::NoFocus);
        if (QWidget* focused = focusWidget(); focused == inputWin || focused == calcBtn)
            focused->clearFocus();
        inputWin->setEnabled(false);
    } else {
        calcBtn->setText(tr("Calculate"));
        calcBtn->setFocusPolicy(Qt::StrongFocus);
        inputWin->setEnabled(true);
        inputWin->setFocus(Qt::OtherFocusReason);
    }
}

// Keys typed while the window was busy, and not yet delivered, still reach nothing; a Break
// asked for after the evaluation's last step has nothing left to stop.
void CVexmarDlg::leaveBusy()
{
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    evaluator.breakRequested = false;
    setCalculating(false);
}

void CVexmarDlg::clearInput()
{
    historyIndex = int(history.size());
    inputWin->clear();
}

void CVexmarDlg::clearAll()
{
    if (isCalculating)
        return;
    evaluator.clearAll();
    outputWin->clear();
    printed = PrintedText(outputLines, outputCharacters);
    scrollback.restart();
    runStartupScript();
    showOutcome(std::nullopt);
}

// Events are served while the script runs, so the window is busy meanwhile: no calculation or
// clear-all may start on the evaluator under the script, and a close only requests a break.
void CVexmarDlg::runStartupScript()
{
    setCalculating(true);
    try {
        evaluator.load("autoload.vx");
    } catch (...) {
        // A missing or failing start-up script leaves no trace.
    }
    flushPrinted();
    leaveBusy();
}

// Each step here must cost the same however long the pane is. What was printed comes first, and
// the text that follows it ends its line's cut.
void CVexmarDlg::appendOutput(const QString& text, bool leftAligned, bool newline)
{
    flushPrinted();
    printed.closeLine();
    QTextCursor end(outputWin->document());
    end.movePosition(QTextCursor::End);
    const Qt::Alignment alignment = leftAligned ? Qt::AlignLeft : Qt::AlignRight;
    // A new paragraph inherits the alignment of the one before, so most lines change nothing.
    if (end.blockFormat().alignment() != alignment) {
        QTextBlockFormat format;
        format.setAlignment(alignment);
        end.mergeBlockFormat(format);
    }
    end.insertText(newline ? text + QLatin1Char('\n') : text);
    outputWin->setTextCursor(end);
    scrollback.trim(*outputWin->document());
}

// Every change of the pane lays out the line it ends in again, so a change for each of many
// prints into one line would cost the square of its length: printed text waits, and reaches
// the pane a few times a second.
void CVexmarDlg::appendPrinted(std::string_view latin1, bool newline)
{
    if (printedLost)
        throw NoRoomToPrint();
    try {
        printed.add(latin1);
        if (newline)
            printed.add("\n");
    } catch (const std::bad_alloc&) {
        losePrinted();
        throw NoRoomToPrint();
    }
}

// A value's text is made only as far as the pane shows it: to the end of the value, or of a line
// that goes on past the counted length. Meanwhile events are served, and Break stops the making
// and the evaluation, as the engine stops at a step.
void CVexmarDlg::appendPrinted(const Vexmar::DataObject& value, bool newline)
{
    if (printedLost)
        throw NoRoomToPrint();
    try {
        Vexmar::ValueText text(value, 0);
        std::string piece;
        QElapsedTimer served;
        for (;;) {
            piece.clear();
            text.take(piece, printPiece);
            printed.add(piece);
            if (piece.size() < printPiece)
                break;
            if (printed.pastCounted()) {
                printed.markUncounted();
                break;
            }
            serveWhilePrinting(served);
            if (std::exchange(evaluator.breakRequested, false))
                throw Vexmar::ErrBreakSig();
        }
        if (newline)
            printed.add("\n");
    } catch (const std::bad_alloc&) {
        losePrinted();
        throw NoRoomToPrint();
    }
}

// The text on its way goes, and the input ends with an error line.
void CVexmarDlg::losePrinted()
{
    printed.discardWaiting();
    printedLost = true;
}

// Most values fit one piece: the clock starts with the second.
void CVexmarDlg::serveWhilePrinting(QElapsedTimer& served)
{
    if (!served.isValid()) {
        served.start();
        return;
    }
    if (served.elapsed() < printInterval)
        return;
    myCallback->processEvents();
    served.restart();
}

// The open line's marker at the pane's end gives way to what follows it, or to a new count.
// Memory that runs out here stops the evaluation at its next print, or shows at its end.
void CVexmarDlg::flushPrinted()
{
    QElapsedTimer cost;
    cost.start();
    const auto shown = qScopeGuard([&] {
        printedShowCost = cost.elapsed();
        sincePrintedShown.start();
    });
    if (!printed.waiting())
        return;
    try {
        const PrintedText::Piece piece = printed.take();
        QTextDocument& pane = *outputWin->document();
        if (piece.clearsPane)
            scrollback.dropAll(pane);
        scrollback.count(pane, piece.dropped);
        QTextCursor end(&pane);
        end.movePosition(QTextCursor::End);
        end.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor, int(piece.replaced));
        if (end.blockFormat().alignment() != Qt::AlignLeft) {
            QTextBlockFormat format;
            format.setAlignment(Qt::AlignLeft);
            end.mergeBlockFormat(format);
        }
        end.insertText(piece.text);
        outputWin->setTextCursor(end);
        scrollback.trim(pane, piece.clearsPane);
    } catch (const std::bad_alloc&) {
        losePrinted();
    }
}

// While an evaluation runs, printed text shows a few times a second, and showing it takes no
// more than a fifth of the time: lines that come faster than the pane lays them out go unseen.
void CVexmarDlg::servePrinted()
{
    if (!sincePrintedShown.isValid() || sincePrintedShown.elapsed() >= std::max(printInterval, 4 * printedShowCost))
        flushPrinted();
}

void CVexmarDlg::updateBaseWin(double x)
{
    // Truncated toward zero to 64 bits, low 32 bits kept; out of range and NaN give 0.
    uint32_t v = 0;
    if (x >= -0x1p63 && x < 0x1p63)
        v = static_cast<uint32_t>(static_cast<int64_t>(x));
    const QString html = QStringLiteral("<body bgcolor=%1> %2<br>%3<br>0x%4<br>0b%5")
                             .arg(bgColor)
                             .arg(x, 0, 'g', 12)
                             .arg(static_cast<int32_t>(v))
                             .arg(v, 8, 16, QLatin1Char('0'))
                             .arg(v, 32, 2, QLatin1Char('0'));
    baseWin->setHtml(html);
}

// Runs after every input: a value that kept its shared part keeps its text, and the pane
// changes only the entries that changed.
void CVexmarDlg::updateLabelWin()
{
    std::vector<LabelPane::Entry> entries;
    entries.reserve(evaluator.globalLabels.size() + evaluator.userFunctions.size());
    for (const auto& [name, value] : evaluator.globalLabels) {
        if (name != Vexmar::OUT_LIST)
            entries.push_back({false, name, QString::fromLatin1(name) + QStringLiteral(" = "), labelTexts.text(value)});
    }
    labelTexts.dropUnused();
    for (const auto& [key, function] : evaluator.userFunctions)
        entries.push_back({true, key, QString(), QString::fromLatin1(std::string(*function))});
    labelPane->show(std::move(entries), bgColor);
}

void CVexmarDlg::closeEvent(QCloseEvent* event)
{
    if (isCalculating) {
        evaluator.breakRequested = true;
        event->ignore();
        return;
    }
    saveSettings();
    if (trayIcon)
        trayIcon->hide();
    event->accept();
}
