// The input line's own keys and the marking of the partner bracket.

#include "GuiTestHelpers.h"

#include <QClipboard>
#include <QDropEvent>
#include <QMimeData>
#include <QTextCharFormat>
#include <QTextCursor>

#include <new>

class TestInputLine : public QObject {
    Q_OBJECT

private slots:
    void prefixKeys_data();
    void prefixKeys();
    void returnKeys();
    void upDownAtBothEnds();
    void bracketMark_data();
    void bracketMark();
    void bracketMarkFollowsCursor();
    void undoRedoChangeTextOnly();
    void richTextArrivesPlain_data();
    void richTextArrivesPlain();
    void pastedAsOneLine_data();
    void pastedAsOneLine();
    void tabMovesToCalculate();
    void longLine();
    void pasteWithoutMemoryPastesNothing();
};

void TestInputLine::prefixKeys_data()
{
    QTest::addColumn<bool>("haveResult");
    QTest::addColumn<QString>("start");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");

    // Keys that, on an empty line once a result exists, insert out before the typed operator;
    // before any result they type only themselves.
    const struct {
        int key;
        const char* typed;
    } operators[] = {{Qt::Key_Exclam, "!"}, {Qt::Key_Ampersand, "&"}, {Qt::Key_Asterisk, "*"}, {Qt::Key_Plus, "+"},
                     {Qt::Key_Minus, "-"},  {Qt::Key_Slash, "/"},     {Qt::Key_Less, "<"},     {Qt::Key_Equal, "="},
                     {Qt::Key_Greater, ">"}, {Qt::Key_Bar, "|"}};
    for (const auto& op : operators) {
        const QString typed = QString::fromLatin1(op.typed);
        // Entering 1 first gives a result, so the empty line becomes out plus the operator, with
        // the cursor after it at 4.
        QTest::addRow("%s after a result", op.typed) << true << "" << op.key << "out" + typed << 4;
        QTest::addRow("%s before any result", op.typed) << false << "" << op.key << typed << 1;
    }
    // A non-empty line gets no prefix, even when a result exists.
    QTest::newRow("- in a non-empty line") << true << "5" << int(Qt::Key_Minus) << "5-" << 2;
    // Left and Right on an empty line after a result also insert out, leaving the cursor at its
    // start or at its end.
    QTest::newRow("Left after a result") << true << "" << int(Qt::Key_Left) << "out" << 0;
    QTest::newRow("Right after a result") << true << "" << int(Qt::Key_Right) << "out" << 3;
    QTest::newRow("Left before any result") << false << "" << int(Qt::Key_Left) << "" << 0;
    QTest::newRow("Right before any result") << false << "" << int(Qt::Key_Right) << "" << 0;
    // In a non-empty line the arrows only move: Left from the end of 12 goes to 1, and Right from
    // the start also goes to 1.
    QTest::newRow("Left in a non-empty line") << true << "12" << int(Qt::Key_Left) << "12" << 1;
    QTest::newRow("Right in a non-empty line") << true << "12" << int(Qt::Key_Right) << "12" << 1;
}

void TestInputLine::prefixKeys()
{
    QFETCH(bool, haveResult);
    QFETCH(QString, start);
    QFETCH(int, key);
    QFETCH(QString, text);
    QFETCH(int, cursor);
    Gui gui;
    if (haveResult)
        gui.enter(QStringLiteral("1"));
    QTest::keyClicks(gui.inputWin, start);
    // The cursor goes to the start so a step right can be seen; on an empty line this changes
    // nothing.
    if (key == Qt::Key_Right)
        gui.inputWin->moveCursor(QTextCursor::Start);
    QTest::keyClick(gui.inputWin, Qt::Key(key));
    QCOMPARE(gui.input(), text);
    QCOMPARE(gui.inputWin->textCursor().position(), cursor);
}

void TestInputLine::returnKeys()
{
    Gui gui;
    // The output pane starts as a single < paragraph, and Return on an empty line adds nothing to
    // it.
    QTest::keyClick(gui.inputWin, Qt::Key_Return); // empty line: nothing
    QCOMPARE(paragraphs(gui.outputWin), QStringList{"<"});
    QTest::keyClicks(gui.inputWin, QStringLiteral("2"));
    // Shift+Return calculates instead of breaking the line, as does keypad Enter below; each input
    // shows after < and its result after >.
    QTest::keyClick(gui.inputWin, Qt::Key_Return, Qt::ShiftModifier);
    QTest::keyClicks(gui.inputWin, QStringLiteral("3"));
    QTest::keyClick(gui.inputWin, Qt::Key_Enter, Qt::KeypadModifier);
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<2", ">outl[0] = 2", "<3", ">outl[1] = 3", ">"}));
}

void TestInputLine::upDownAtBothEnds()
{
    Gui gui;
    QTest::keyClicks(gui.inputWin, QStringLiteral("abc"));
    QTest::keyClick(gui.inputWin, Qt::Key_Up); // empty history
    QCOMPARE(gui.input(), QStringLiteral("abc"));
    QTest::keyClick(gui.inputWin, Qt::Key_Down); // below the newest entry
    QCOMPARE(gui.input(), QString());

    gui.enter(QStringLiteral("1"));
    gui.enter(QStringLiteral("2"));
    // A draft is not kept: Down at the newest end clears it, and Up then shows the newest entry
    // with the cursor at its end.
    QTest::keyClicks(gui.inputWin, QStringLiteral("draft"));
    QTest::keyClick(gui.inputWin, Qt::Key_Down);
    QCOMPARE(gui.input(), QString());
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("2"));
    QCOMPARE(gui.inputWin->textCursor().position(), 1);
    QTest::keyClick(gui.inputWin, Qt::Key_Down); // at the newest entry
    QCOMPARE(gui.input(), QString());
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QTest::keyClick(gui.inputWin, Qt::Key_Up); // at the oldest entry
    QCOMPARE(gui.input(), QStringLiteral("1"));
}

// Positions of the characters with the light grey mark.
static QList<int> markedPositions(const QTextEdit* edit)
{
    // The mark is told apart from other extra selections by a solid light grey background, and
    // every position in its range is listed.
    const QColor mark(QStringLiteral("lightGray"));
    QList<int> marked;
    for (const QTextEdit::ExtraSelection& s : edit->extraSelections()) {
        const QBrush bg = s.format.background();
        if (bg.style() == Qt::SolidPattern && bg.color() == mark)
            for (int i = s.cursor.selectionStart(); i < s.cursor.selectionEnd(); ++i)
                marked << i;
    }
    return marked;
}

// Characters of the input line that carry a character or paragraph format of their own.
static QList<int> formattedPositions(const QTextEdit* edit)
{
    QList<int> formatted;
    QTextCursor c(edit->document());
    // -1 stands for a block format that has properties of its own.
    if (!c.blockFormat().properties().isEmpty())
        formatted << -1;
    for (int i = 0; i < edit->toPlainText().size(); ++i) {
        c.setPosition(i + 1); // the format of the character before the cursor
        // Only formats stored in the document count; extra selections such as the bracket mark
        // never appear here.
        if (!c.charFormat().properties().isEmpty())
            formatted << i;
    }
    return formatted;
}

void TestInputLine::bracketMark_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<int>("marked"); // -1: nothing

    // The character right of the cursor is tried first. At 5 that is *, so the ) on the left is
    // used and its partner 0 is marked.
    QTest::newRow("after closing") << "(1+2)*3" << 5 << 0;
    QTest::newRow("before opening") << "(1+2)*3" << 0 << 4;
    QTest::newRow("right of cursor first") << "(1+2)*3" << 4 << 0;
    QTest::newRow("away from brackets") << "(1+2)*3" << 2 << -1;
    QTest::newRow("nested, at the end") << "((a)b)" << 6 << 0;
    QTest::newRow("nested, inner") << "((a)b)" << 1 << 3;
    // The ] left of the cursor reaches a ( of another kind, so nothing is marked.
    QTest::newRow("kinds do not pair") << "(]" << 2 << -1;
    // At 2 the ( on the right decides; it has no partner, so the matching ) on the left is not
    // used.
    QTest::newRow("open decides, no partner") << "()(" << 2 << -1;
    QTest::newRow("open decides, partner") << "()()" << 2 << 3;
    QTest::newRow("one character") << "(" << 1 << -1;
    QTest::newRow("one character, start") << ")" << 0 << -1;
    QTest::newRow("braces") << "{[()]}" << 0 << 5;
    QTest::newRow("braces from the end") << "{[()]}" << 6 << 0;
    QTest::newRow("square brackets") << "{[()]}" << 4 << 1;
    // The ( skips over [ while counting and pairs with the ) at 3.
    QTest::newRow("other kinds skipped") << "(a[)]" << 0 << 3;
    // The outer ( has no partner, since the only ) closes the inner one.
    QTest::newRow("unbalanced") << "((1)" << 0 << -1;
    QTest::newRow("closing at the start") << ")x(" << 0 << -1;
}

void TestInputLine::bracketMark()
{
    QFETCH(QString, text);
    QFETCH(int, cursor);
    QFETCH(int, marked);
    Gui gui;
    QTest::keyClicks(gui.inputWin, text);
    QTextCursor c = gui.inputWin->textCursor();
    c.setPosition(cursor);
    gui.inputWin->setTextCursor(c);
    // The cursor is placed without a key press, and the mark must still follow it.
    QCOMPARE(markedPositions(gui.inputWin), marked < 0 ? QList<int>{} : QList<int>{marked});
    QCOMPARE(formattedPositions(gui.inputWin), QList<int>{}); // the mark is not part of the text
    QCOMPARE(gui.inputWin->textCursor().position(), cursor);
    // Marking must neither move the cursor nor select anything.
    QVERIFY(!gui.inputWin->textCursor().hasSelection());
}

void TestInputLine::bracketMarkFollowsCursor()
{
    Gui gui;
    QTest::keyClicks(gui.inputWin, QStringLiteral("(1+2)"));
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{0});
    // At 4 there is a ) on the right, whose partner is 0.
    QTest::keyClick(gui.inputWin, Qt::Key_Left);
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{0});
    // At 3 neither neighbour is a bracket.
    QTest::keyClick(gui.inputWin, Qt::Key_Left);
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{});
    QTest::keyClick(gui.inputWin, Qt::Key_Home);
    // At 0 the ( pairs with the ) at 4.
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{4});
    QTest::keyClick(gui.inputWin, Qt::Key_Delete); // the cursor stays, the text changes
    QCOMPARE(gui.input(), QStringLiteral("1+2)"));
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{});
    QTest::keyClicks(gui.inputWin, QStringLiteral("("));
    // After typing, the cursor is at 1 with a ( on its left, whose partner is 4.
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{4});
    QTest::keyClick(gui.inputWin, Qt::Key_End);
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{0});
    QTest::keyClick(gui.inputWin, Qt::Key_Return); // calculating clears the line and the mark
    QCOMPARE(gui.input(), QString());
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{});
}

// Three edits, undone and redone one by one: each step changes the text, and at most the
// partner of the bracket at the cursor is marked.
void TestInputLine::undoRedoChangeTextOnly()
{
    Gui gui;
    QTest::keyClicks(gui.inputWin, QStringLiteral("(1+2)"));
    QTest::keyClick(gui.inputWin, Qt::Key_Home);
    QTest::keyClicks(gui.inputWin, QStringLiteral("("));
    QTest::keyClick(gui.inputWin, Qt::Key_End);
    QTest::keyClicks(gui.inputWin, QStringLiteral("*3)"));
    QCOMPARE(gui.input(), QStringLiteral("((1+2)*3)"));
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{0});

    const struct {
        const char* text;
        int cursor;
        QList<int> marked;
    } undone[] = {{"((1+2)", 6, {1}}, {"(1+2)", 0, {4}}, {"", 0, {}}, {"", 0, {}}};
    for (const auto& step : undone) {
        QTest::keyClick(gui.inputWin, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(gui.input(), QString::fromLatin1(step.text));
        QCOMPARE(gui.inputWin->textCursor().position(), step.cursor);
        QCOMPARE(markedPositions(gui.inputWin), step.marked);
    }
    const struct {
        const char* text;
        int cursor;
        QList<int> marked;
    } redone[] = {{"(1+2)", 5, {0}}, {"((1+2)", 1, {5}}, {"((1+2)*3)", 9, {0}}, {"((1+2)*3)", 9, {0}}};
    for (const auto& step : redone) {
        QTest::keyClick(gui.inputWin, Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(gui.input(), QString::fromLatin1(step.text));
        QCOMPARE(gui.inputWin->textCursor().position(), step.cursor);
        QCOMPARE(markedPositions(gui.inputWin), step.marked);
    }
    QCOMPARE(formattedPositions(gui.inputWin), QList<int>{});
}

// A source that offers the given forms, in this order.
static QMimeData* source(const QStringList& types, const QByteArrayList& bodies)
{
    // The caller owns the result: the clipboard takes it on setMimeData, while a drop keeps it in
    // a unique_ptr. bodies must hold at least as many entries as types.
    auto* data = new QMimeData;
    for (qsizetype i = 0; i < types.size(); ++i)
        data->setData(types[i], bodies[i]);
    return data;
}

void TestInputLine::richTextArrivesPlain_data()
{
    QTest::addColumn<QStringList>("types");
    QTest::addColumn<QByteArrayList>("bodies");

    // What a browser offers when a large, coloured, serif text is copied.
    const QByteArray browserHtml = "<span style=\"font-size:28pt; background-color:#ffff00; "
                                   "font-family:serif; font-weight:bold\">20</span>";
    const struct {
        const char* name;
        QStringList types;
        QByteArrayList bodies;
    } sources[] = {
        {"plain", {"text/plain"}, {"20"}},
        {"browser: HTML, then plain", {"text/html", "text/plain"}, {browserHtml, "20"}},
        {"markdown, then plain", {"text/markdown", "text/plain"}, {"**20**", "20"}},
        {"markdown only", {"text/markdown"}, {"20"}},
        {"HTML only", {"text/html"}, {browserHtml}},
        {"HTML only, a heading", {"text/html"}, {"<h1>2<b>0</b></h1>"}},
        {"HTML, then markdown", {"text/html", "text/markdown"}, {"<i>20</i>", "_20_"}},
    };
    for (const auto& s : sources) {
        // Each source is tried both ways; the first word of the tag picks the way in the test.
        QTest::addRow("paste %s", s.name) << s.types << s.bodies;
        QTest::addRow("drop %s", s.name) << s.types << s.bodies;
    }
}

// Whatever forms a source offers, its plain text arrives. Nothing of its format enters the line,
// so nothing of it can stay for later inputs.
void TestInputLine::richTextArrivesPlain()
{
    QFETCH(QStringList, types);
    QFETCH(QByteArrayList, bodies);
    const bool byDrop = QString::fromLatin1(QTest::currentDataTag()).startsWith(QStringLiteral("drop"));
    Gui gui;
    QTest::keyClicks(gui.inputWin, QStringLiteral("1+"));
    if (byDrop) {
        const std::unique_ptr<QMimeData> data(source(types, bodies));
        QWidget* viewport = gui.inputWin->viewport();
        // Near the right edge and halfway down, so the drop lands after 1+.
        const QPointF at(viewport->width() - 2, viewport->height() / 2);
        QDragEnterEvent enter(at.toPoint(), Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &enter);
        // The drop is delivered only after the drag enter has been accepted.
        QVERIFY(enter.isAccepted());
        QDropEvent drop(at, Qt::CopyAction, data.get(), Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(viewport, &drop);
        QVERIFY(drop.isAccepted());
    } else {
        QGuiApplication::clipboard()->setMimeData(source(types, bodies));
        QTest::keyClick(gui.inputWin, Qt::Key_V, Qt::ControlModifier);
    }
    // Only the plain 20 arrives, whichever forms were offered.
    QCOMPARE(gui.input(), QStringLiteral("1+20"));
    QCOMPARE(formattedPositions(gui.inputWin), QList<int>{});

    QTest::keyClick(gui.inputWin, Qt::Key_Return);
    // 1+20 gives 21, so only the digits were read.
    QCOMPARE(paragraphs(gui.outputWin).at(1), QStringLiteral(">outl[0] = 21"));
    QTest::keyClicks(gui.inputWin, QStringLiteral("5"));
    QCOMPARE(formattedPositions(gui.inputWin), QList<int>{});
    QTest::keyClick(gui.inputWin, Qt::Key_Escape);
    // Up after Escape recalls the entered line from history, and it too must carry no formats.
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("1+20"));
    QCOMPARE(formattedPositions(gui.inputWin), QList<int>{});
}

void TestInputLine::pastedAsOneLine_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("result");

    QTest::newRow("markdown is its own source text") << "text/markdown" << QByteArray("2*3*4") << "2*3*4" << "24";
    // Markdown is taken as its own text, not rendered: 2**3**2 stays as typed, its line end
    // becomes a blank, and it evaluates to 512.
    QTest::newRow("markdown with markup") << "text/markdown" << QByteArray("2**3**2\n") << "2**3**2 " << "512";
    QTest::newRow("lines") << "text/plain" << QByteArray("a = 100;\nb = 200;\na + b") << "a = 100; b = 200; a + b"
                           << "300";
    // CR LF turns into one blank and each lone CR into one, so \r\r gives two blanks and the
    // trailing CR LF one.
    QTest::newRow("CR LF and CR") << "text/plain" << QByteArray("a = 1;\r\nb = 2;\r\ra + b\r\n")
                                  << "a = 1; b = 2;  a + b " << "3";
    // Each HTML paragraph becomes its text, joined by one blank, with none at the end.
    QTest::newRow("HTML paragraphs") << "text/html" << QByteArray("<p>a = 5;</p><p>a * 2</p>") << "a = 5; a * 2" << "10";
}

// Line ends are white space in the language: a pasted script shows whole in the one line and
// means what it would in a file.
void TestInputLine::pastedAsOneLine()
{
    QFETCH(QString, type);
    QFETCH(QByteArray, body);
    QFETCH(QString, line);
    QFETCH(QString, result);
    Gui gui;
    QGuiApplication::clipboard()->setMimeData(source({type}, {body}));
    QTest::keyClick(gui.inputWin, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(gui.input(), line);
    // However many lines were pasted, the document keeps a single block.
    QCOMPARE(gui.inputWin->document()->blockCount(), 1);
    QTest::keyClick(gui.inputWin, Qt::Key_Return);
    QCOMPARE(paragraphs(gui.outputWin).at(1), ">outl[0] = " + result);
}

// The panes only show text: Tab goes from the input line to the Calculate button and back.
void TestInputLine::tabMovesToCalculate()
{
    Gui gui;
    // Focus moves only inside an active window, so the test waits for activation first.
    gui.dlg->show();
    gui.dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gui.dlg.get()));
    gui.inputWin->setFocus();
    QTest::keyClick(gui.inputWin, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), gui.calcBtn);
    // Tab inserts nothing into the line.
    QCOMPARE(gui.input(), QString());
    QTest::keyClick(gui.calcBtn, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), gui.inputWin);
}

// 200,000 characters pasted, edited and calculated: the line and the history keep them all,
// the colours stop at the highlighter's limit, and the echo shows the line's beginning.
void TestInputLine::longLine()
{
    TemporaryWorkingDir workingDir; // WriteData writes its file here
    // 18 leading characters, 99,990 copies of +1 and the closing }) add up to 200,000, as checked
    // next.
    const QString line = QStringLiteral("WriteData(\"m\", {11") + QStringLiteral("+1").repeated(99990) + QStringLiteral("})");
    QCOMPARE(line.size(), 200000);
    Gui gui;
    highlighterOf(gui.inputWin)->setSettings(distinctSettings());
    // The end of the furthest format range in the first block's layout, where colouring stops.
    const auto colouredLength = [&gui] {
        int end = 0;
        for (const QTextLayout::FormatRange& range : gui.inputWin->document()->firstBlock().layout()->formats())
            end = std::max(end, range.start + range.length);
        return end;
    };

    QGuiApplication::clipboard()->setText(line);
    QTest::keyClick(gui.inputWin, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(gui.input(), line);
    // WriteData is coloured as a call, then ( an operator, "m" a string and the comma an operator;
    // the blank and { stay uncoloured, and then come 11, + and 1.
    QCOMPARE(blockCodes(gui.inputWin->document()->firstBlock()).left(20), QStringLiteral("fffffffffossso__11o1"));
    QCOMPARE(colouredLength(), SyntaxHighlighter::colouredLength);
    // The cursor is at the end, after ), so the ( at 9 is marked.
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{9});

    QTest::keyClick(gui.inputWin, Qt::Key_Backspace);
    QTest::keyClick(gui.inputWin, Qt::Key_Backspace);
    // With }) removed, a 1 is left of the cursor and no mark is shown.
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{});
    QTest::keyClicks(gui.inputWin, QStringLiteral("})"));
    QCOMPARE(gui.input(), line);
    QCOMPARE(colouredLength(), SyntaxHighlighter::colouredLength);
    QCOMPARE(markedPositions(gui.inputWin), QList<int>{9});

    QTest::keyClick(gui.inputWin, Qt::Key_Return);
    // The echo keeps the first 20,000 characters and then gives the full length.
    QCOMPARE(paragraphs(gui.outputWin),
             (QStringList{"<" + line.left(20000) + QString::fromUtf8("… (200,000 characters)"), ">outl[0] = 0", ">"}));
    QCOMPARE(gui.input(), QString());
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    // History keeps the whole 200,000-character line.
    QCOMPARE(gui.input(), line);
}

// A clipboard whose text finds no memory when it is made, as a huge copy under a memory limit.
class TooBigToConvert : public QMimeData {
public:
    // Offering plain text makes a paste ask for it, and retrieveData then throws.
    QStringList formats() const override { return {QStringLiteral("text/plain")}; }

protected:
    QVariant retrieveData(const QString&, QMetaType) const override { throw std::bad_alloc(); }
};

void TestInputLine::pasteWithoutMemoryPastesNothing()
{
    Gui gui;
    QTest::keyClicks(gui.inputWin, QStringLiteral("1+"));
    // The clipboard takes ownership of the throwing data.
    QGuiApplication::clipboard()->setMimeData(new TooBigToConvert);
    QTest::keyClick(gui.inputWin, Qt::Key_V, Qt::ControlModifier);
    // A paste that finds no memory leaves the line as it was.
    QCOMPARE(gui.input(), QStringLiteral("1+"));
    // Clearing drops the throwing data, so nothing after this test reads it.
    QGuiApplication::clipboard()->clear();
}

VEXMAR_GUI_TEST_MAIN(TestInputLine)
#include "test_inputline.moc"
