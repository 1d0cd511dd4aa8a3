// The road of an input through the window: output pane, result line, number and label panes,
// errors marked in the input, history, busy state and break, Clear all with the start-up script.

#include "GuiTestHelpers.h"

#include <QClipboard>
#include <QKeyEvent>
#include <QWindow>

// Qt Test runs each private slot below as one test. A slot ending in _data fills a table of rows,
// and QFETCH reads those rows in the slot of the same name without the suffix. Each row runs that
// slot once, and each run builds its own Gui.
class TestCalculate : public QObject {
    Q_OBJECT

private slots:
    void resultLines_data();
    void resultLines();
    void numberPane_data();
    void numberPane();
    void nonNumbersLeaveNumberPane();
    void errorSelection_data();
    void errorSelection();
    void historyKeepsNewestAndUnique();
    void printSharesResultParagraph();
    void printedTextInPieces_data();
    void printedTextInPieces();
    void printedTextShowsWhileRunning();
    void labelPane();
    void labelPaneFollowsChanges();
    void longTextsCut_data();
    void longTextsCut();
    void bigResult();
    void widerThanMemory();
    void copyStopsAtBreak();
    void clearAllRunsStartupScript();
    void breakStopsEndlessLoop_data();
    void breakStopsEndlessLoop();
    void typingAheadReachesNothing_data();
    void typingAheadReachesNothing();
    void startupScriptIsBusy();
};

void TestCalculate::resultLines_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("output");

    // Each expected output holds three paragraphs: the echoed input, then the result line, then a
    // closing paragraph that is just ">".
    QTest::newRow("number") << "1+2" << QStringList{"<1+2", ">outl[0] = 3", ">"};
    QTest::newRow("string quoted") << "\"ab\" + \"c\"" << QStringList{"<\"ab\" + \"c\"", ">outl[0] = \"abc\"", ">"};
    QTest::newRow("list") << "{1, \"x\"}" << QStringList{"<{1, \"x\"}", ">outl[0] = {1, \"x\"}", ">"};
    QTest::newRow("message") << "while(0; 1)" << QStringList{"<while(0; 1)", ">while finished", ">"};
    QTest::newRow("definition message") << "f(x) = x" << QStringList{"<f(x) = x", ">function defined", ">"};
    // "é" lies inside Latin-1, so it comes back from the engine unchanged. "€" lies outside it and
    // comes back as a question mark, while the echo still shows the typed character.
    QTest::newRow("latin-1 both ways") << QString::fromUtf8("\"é\"")
                                       << QStringList{QString::fromUtf8("<\"é\""), QString::fromUtf8(">outl[0] = \"é\""), ">"};
    QTest::newRow("beyond latin-1 becomes ?") << QString::fromUtf8("\"€\"")
                                              << QStringList{QString::fromUtf8("<\"€\""), ">outl[0] = \"?\"", ">"};
}

void TestCalculate::resultLines()
{
    QFETCH(QString, input);
    QFETCH(QStringList, output);
    Gui gui;
    // A successful input leaves the window idle: the input is emptied, the input pane is enabled
    // again and the button reads Calculate.
    gui.enter(input);
    QCOMPARE(paragraphs(gui.outputWin), output);
    QCOMPARE(gui.input(), QString());
    QVERIFY(gui.inputWin->isEnabled());
    QCOMPARE(gui.calcBtn->text(), QStringLiteral("Calculate"));
}

void TestCalculate::numberPane_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("pane");

    // The pane holds four lines: the value itself, then its low 32 bits as signed decimal, as hex
    // and as binary. For 3e9, 3000000000 − 4294967296 gives −1294967296, which is 0xb2d05e00. For
    // 2**32 + 5, only the 5 survives in the low 32 bits.
    QTest::newRow("3") << "1+2" << "3\n3\n0x00000003\n0b00000000000000000000000000000011";
    QTest::newRow("3e9") << "3e9" << "3000000000\n-1294967296\n0xb2d05e00\n0b10110010110100000101111000000000";
    QTest::newRow("2**32 + 5") << "2**32 + 5" << "4294967301\n5\n0x00000005\n0b00000000000000000000000000000101";
    QTest::newRow("-1") << "-1" << "-1\n-1\n0xffffffff\n0b11111111111111111111111111111111";
    // Fractions are cut toward zero. So 2.7 gives 2, and -2.7 gives -2, whose 32-bit pattern is
    // 0xfffffffe.
    QTest::newRow("2.7") << "2.7" << "2.7\n2\n0x00000002\n0b00000000000000000000000000000010";
    QTest::newRow("-2.7") << "-2.7" << "-2.7\n-2\n0xfffffffe\n0b11111111111111111111111111111110";
    // In these three rows all the integer lines read 0. The first line prints the double with up
    // to 12 significant digits, as -9.22337203685e+18 shows.
    QTest::newRow("1e19") << "1e19" << "1e+19\n0\n0x00000000\n0b00000000000000000000000000000000";
    QTest::newRow("NaN") << "sqrt(-1)" << "nan\n0\n0x00000000\n0b00000000000000000000000000000000";
    QTest::newRow("-2**63 fits") << "-2**63 + 7" << "-9.22337203685e+18\n0\n0x00000000\n0b00000000000000000000000000000000";
}

void TestCalculate::numberPane()
{
    QFETCH(QString, input);
    QFETCH(QString, pane);
    Gui gui;
    gui.enter(input);
    QCOMPARE(gui.baseWin->toPlainText(), pane);
}

void TestCalculate::nonNumbersLeaveNumberPane()
{
    Gui gui;
    // Before any input, the pane shows zero in all four forms.
    QCOMPARE(gui.baseWin->toPlainText(), QStringLiteral("0\n0\n0x00000000\n0b00000000000000000000000000000000"));
    gui.enter(QStringLiteral("5"));
    const QString five = gui.baseWin->toPlainText();
    // A string, a list, a message, an evaluation failure and a syntax error each leave the pane as
    // the last number left it.
    for (const char* input : {"\"s\"", "{1}", "while(0; 1)", "nope", "1 +"}) {
        // Escape is pressed before each entry so that text left behind by an earlier failure does
        // not join the next input.
        QTest::keyClick(gui.inputWin, Qt::Key_Escape);
        gui.enter(QString::fromLatin1(input));
        QCOMPARE(gui.baseWin->toPlainText(), five);
    }
}

void TestCalculate::errorSelection_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("cursor");
    QTest::addColumn<QString>("selected");

    // Positions in messages count from 1, and the cursor ends after the selection. For "1+)", pos
    // 3 is ")" at index 2, selected from 2 to 3 with the cursor at 3. For "foo" at pos 5, the
    // selection runs from index 4 to 7.
    QTest::newRow("syntax error at the third character") << "1+)" << "error: 'primary expression' expected at pos 3 \")\""
                                                         << 3 << ")";
    QTest::newRow("undefined symbol") << "2 * foo + 1" << "error: 'undefined symbol' \"foo\" at pos 5" << 7 << "foo";
    // Pos -1 marks the end of input. Nothing is selected and the cursor goes to the end, which is
    // 4 for "(1+2".
    QTest::newRow("end of input selects nothing") << "(1+2"
                                                  << "error: 'right parenthesis expected' at pos -1" << 4 << "";
    // Here pos 3 selects "0x", two characters of the literal. In the next row the same pos 3
    // selects nothing and leaves the cursor at index 2, before "1e5".
    QTest::newRow("display text of a literal") << "1 0x0020" << "error: 'unexpected token' at pos 3" << 4 << "0x";
    QTest::newRow("display text past the end") << "1 1e5" << "error: 'unexpected token' at pos 3" << 2 << "";
    // The engine sees a question mark for each half of the pair; the mark takes the whole character.
    QTest::newRow("half of a surrogate pair") << QString::fromUtf8("x\U0001F600 = 1")
                                              << "error: 'wrong token' at pos 2 \"?\"" << 3
                                              << QString::fromUtf8("\U0001F600");
    // The input is six UTF-16 units, with U+0301 as the last one. The error at pos 6 points at the
    // accent, yet the selection grows to take the "e" with it, from index 4 to 6.
    QTest::newRow("a combining accent") << QString::fromUtf8("x = e\u0301")
                                       << "error: 'wrong token' at pos 6 \"?\"" << 6 << QString::fromUtf8("e\u0301");
}

void TestCalculate::errorSelection()
{
    QFETCH(QString, input);
    QFETCH(QString, message);
    QFETCH(int, cursor);
    QFETCH(QString, selected);
    Gui gui;
    gui.enter(input);
    // A failed input is echoed along with its message. The input stays in place, and the cursor
    // and selection mark where the error is.
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<" + input, ">" + message, ">"}));
    QCOMPARE(gui.input(), input);
    QCOMPARE(gui.inputWin->textCursor().position(), cursor);
    QCOMPARE(gui.inputWin->textCursor().selectedText(), selected);
}

void TestCalculate::historyKeepsNewestAndUnique()
{
    Gui gui;
    // Oldest first, the stored history ends up as "2", "1", "nope". Entering "1" again moves it
    // out of its old place.
    gui.enter(QStringLiteral("1"));
    gui.enter(QStringLiteral("2"));
    gui.enter(QStringLiteral("1"));                 // moves "1" to the newest place
    gui.enter(QStringLiteral("1 +"));               // syntax error: not stored
    QTest::keyClick(gui.inputWin, Qt::Key_Escape);
    gui.enter(QStringLiteral("nope"));              // fails while evaluating: stored, index unchanged
    QCOMPARE(gui.input(), QStringLiteral("nope"));

    // Although "nope" is stored, the first Up shows "1", not "nope". Later, Down steps from "1"
    // through "nope" to an empty input.
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("1"));
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("2"));
    // At the oldest entry, "2", a further Up stays put.
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("2"));
    QTest::keyClick(gui.inputWin, Qt::Key_Down);
    QCOMPARE(gui.input(), QStringLiteral("1"));
    QTest::keyClick(gui.inputWin, Qt::Key_Down);
    QCOMPARE(gui.input(), QStringLiteral("nope"));
    QTest::keyClick(gui.inputWin, Qt::Key_Down);
    QCOMPARE(gui.input(), QString());

    // A recalled entry entered again moves to the newest place.
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("2"));
    // Return enters the recalled "2" again, so the order becomes "1", "nope", "2". Now Up shows
    // "2" first, then "nope".
    QTest::keyClick(gui.inputWin, Qt::Key_Return);
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("2"));
    QTest::keyClick(gui.inputWin, Qt::Key_Up);
    QCOMPARE(gui.input(), QStringLiteral("nope"));
}

void TestCalculate::printSharesResultParagraph()
{
    Gui gui;
    gui.enter(QStringLiteral("Print(\"a\"); PrintLn(\"b\"); Print(\"c\"); 5"));
    // Printed text shares paragraphs with what follows. "a" and "b" form one paragraph, ended by
    // PrintLn. "c", which has no line end, runs straight into the result line.
    QCOMPARE(paragraphs(gui.outputWin),
             (QStringList{"<Print(\"a\"); PrintLn(\"b\"); Print(\"c\"); 5", "<ab", ">coutl[0] = 5", ">"}));
}

void TestCalculate::printedTextInPieces_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QStringList>("printed");

    // A line longer than 20,000 characters is cut. It ends with an ellipsis and its full length
    // written with thousands separators, so 2,000 prints stay whole while 100,000 are cut.
    const QString more = QString::fromUtf8("\u2026 (%1 characters)");
    QTest::newRow("2,000 prints") << "for(i = 0; i < 2000; i++; Print(\"x\"))"
                                  << QStringList{">" + QString(2000, 'x') + "outl[0] = \"x\""};
    QTest::newRow("100,000 prints, cut") << "for(i = 0; i < 100000; i++; Print(\"x\"))"
                                         << QStringList{">" + QString(20000, 'x') + more.arg("100,000") + "outl[0] = \"x\""};
    // 25,000 x's plus "y" make 25,001 characters before PrintLn ends the line. The cut line is
    // closed there, so "ab" and "c" still form lines of their own.
    QTest::newRow("a line end closes the cut line")
        << "for(i = 0; i < 25000; i++; Print(\"x\")); PrintLn(\"y\"); Print(\"ab\"); PrintLn(); Print(\"c\"); 1"
        << QStringList{"<" + QString(20000, 'x') + more.arg("25,001"), "<ab", ">coutl[0] = 1"};
}

// Printed text reaches the pane in a few pieces, however many prints make it: a change for
// every print would lay out the growing line again each time. A line shows the pane's cut.
void TestCalculate::printedTextInPieces()
{
    QFETCH(QString, input);
    QFETCH(QStringList, printed);
    Gui gui;
    int changes = 0;
    // Every contentsChange of the output document counts as one change. Staying under 40 changes
    // for 100,000 prints shows the text arrives in batches.
    QObject::connect(gui.outputWin->document(), &QTextDocument::contentsChange, [&changes] { ++changes; });
    gui.enter(input);
    QVERIFY2(changes < 40, qPrintable(QString::number(changes)));
    QCOMPARE(paragraphs(gui.outputWin), QStringList{"<" + input} + printed + QStringList{">"});
}

// Text waiting for the pane shows within a moment while the evaluation goes on.
void TestCalculate::printedTextShowsWhileRunning()
{
    Gui gui;
    // The input prints "a" with a line end and "b" without one, then loops forever with while(1;
    // 0).
    const QString input = QStringLiteral("PrintLn(\"a\"); Print(\"b\"); while(1; 0)");
    QStringList during;
    // After 500 ms, while the loop still runs, the pane already holds "a" and the pending "b".
    // Clicking the busy button then stops the loop so that enter() returns.
    QTimer::singleShot(500, [&] {
        during = paragraphs(gui.outputWin);
        gui.calcBtn->click();
    });
    gui.enter(input);
    QCOMPARE(during, (QStringList{"<" + input, "<a", "<b"}));
    // After the break, "b" runs into the paragraph of the info message.
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<" + input, "<a", ">binfo: 'break by user'", ">"}));
}

void TestCalculate::labelPane()
{
    Gui gui;
    // The pane starts empty. Variables come before functions, each group sorted by name. "out" is
    // listed with the variables, and functions show only their heads.
    QCOMPARE(gui.labelWin->toPlainText(), QString());
    gui.enter(QStringLiteral("zeta = 2"));
    gui.enter(QStringLiteral("g(x) = x"));
    gui.enter(QStringLiteral("f(x, y) = x + y"));
    gui.enter(QStringLiteral("alpha = \"s\""));
    QCOMPARE(gui.labelWin->toPlainText(), QStringLiteral("alpha = \"s\"\nout = \"s\"\nzeta = 2\nf(x, y)\ng(x)"));
}

// Each row is the next input in one window and what the label pane holds after it: lines come
// and go at the start, in the middle and at the end.
void TestCalculate::labelPaneFollowsChanges()
{
    const struct {
        const char* input;
        const char* pane;
    } steps[] = {
        {"b = 2; d = 4", "b = 2\nd = 4\nout = 4"},
        {"a = 1", "a = 1\nb = 2\nd = 4\nout = 1"},
        {"c = 3", "a = 1\nb = 2\nc = 3\nd = 4\nout = 3"},
        {"z = {1}; f(x) = x", "a = 1\nb = 2\nc = 3\nd = 4\nout = 3\nz = {1}\nf(x)"},
        {"4+4", "a = 1\nb = 2\nc = 3\nd = 4\nout = 8\nz = {1}\nf(x)"},
        {"z[0] = 5", "a = 1\nb = 2\nc = 3\nd = 4\nout = 5\nz = {5}\nf(x)"},
        {"ClearAll(); a = 1; d = 4; z = {5}", "a = 1\nd = 4\nout = {5}\nz = {5}"},
        {"ClearAll(); d = 4; z = {5}", "d = 4\nout = {5}\nz = {5}"},
        {"ClearAll(); d = 4; 0", "d = 4\nout = 0"},
        {"ClearAll(); out = 0", "out = 0"},
        {"ClearAll()", ""},
        {"y = 1", "out = 1\ny = 1"},
    };
    Gui gui;
    // All steps share one window, so the pane must track each change from the step before. A line
    // is added at the start ("a"), in the middle ("c") and at the end; a value changes in place
    // ("z[0] = 5"). ClearAll then removes lines from the middle, the start and the end, down to an
    // empty pane.
    for (const auto& step : steps) {
        gui.enter(QString::fromLatin1(step.input));
        QCOMPARE(gui.input(), QString());
        QCOMPARE(gui.labelWin->toPlainText(), QString::fromLatin1(step.pane));
    }
}

void TestCalculate::longTextsCut_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("echo");
    QTest::addColumn<QString>("result");

    // 19,998 letters between two quotes make exactly 20,000 characters, the longest text shown
    // whole. One more letter makes 20,001, and that text is cut.
    const QString a(19998, QLatin1Char('a'));
    const QString q(QLatin1Char('"'));
    const QString more = QString::fromUtf8("\u2026 (%1 characters)");
    QTest::newRow("20,000 characters whole") << q + a + q << q + a + q << q + a + q;
    QTest::newRow("one more is cut") << q + a + "a" + q << q + a + "a" + more.arg("20,001") << q + a + "a" + more.arg("20,001");
    // The engine gets two question marks for the pair.
    QTest::newRow("a surrogate pair is not split")
        << q + a + QString::fromUtf8("\U0001F600") + q << q + a + more.arg("20,002") << q + a + "?" + more.arg("20,002");
}

// The echo and the result line show a long text's beginning and its length.
void TestCalculate::longTextsCut()
{
    QFETCH(QString, input);
    QFETCH(QString, echo);
    QFETCH(QString, result);
    Gui gui;
    gui.inputWin->insertPlainText(input); // as pasted: typing it would take long
    QTest::keyClick(gui.inputWin, Qt::Key_Return);
    // In the surrogate row, the pair sits at indexes 19,999 and 20,000 of a 20,002-character text,
    // so a cut at 20,000 would split it. The echo drops the whole pair and keeps 19,999
    // characters. The result holds two question marks instead, so it keeps the first one.
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<" + echo, ">outl[0] = " + result, ">"}));
}

// A value of 100,000 elements shows its beginning and its length; the label pane neither
// writes nor lays it out again while it stays unchanged; Ctrl+Q copies it whole.
void TestCalculate::bigResult()
{
    // This builds "{1, 2, ..., 100000}". It has 488,895 digits, 99,999 two-character separators
    // and two braces, giving 688,895 characters.
    QString whole = QStringLiteral("{1");
    for (int i = 2; i <= 100000; ++i)
        whole += QStringLiteral(", ") + QString::number(i);
    whole += QLatin1Char('}');
    QCOMPARE(whole.size(), 688895);
    const QString shown = whole.left(20000) + QString::fromUtf8("\u2026 (688,895 characters)");

    Gui gui;
    gui.enter(QStringLiteral("z = Table(100000, '#')"));
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<z = Table(100000, '#')", ">outl[0] = " + shown, ">"}));
    QCOMPARE(gui.labelWin->toPlainText(), "out = " + shown + "\nz = " + shown);
    // Ctrl+Q copies the latest result in full, not the cut text the panes show.
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), whole);

    // The z line is the last block of the label pane. Its block and revision are kept to check
    // that a later input which leaves z alone neither replaces nor edits that line.
    const QTextBlock zLine = gui.labelWin->document()->lastBlock();
    const int revision = zLine.revision();
    gui.enter(QStringLiteral("4+4"));
    // mid(3) skips the three paragraphs of the first input.
    QCOMPARE(paragraphs(gui.outputWin).mid(3), (QStringList{">outl[1] = 8", ">"}));
    QCOMPARE(gui.labelWin->toPlainText(), "out = 8\nz = " + shown);
    QCOMPARE(gui.labelWin->document()->lastBlock(), zLine);
    QCOMPARE(zLine.revision(), revision);
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    // Ctrl+Q now copies the newest result, 8.
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("8"));

    // A change in place, and a new number format for the same value, are shown.
    QString changed = whole;
    // "z[0] = 7" changes the first element, character 1, just after the brace. Since the line is
    // rewritten, its revision must move.
    changed[1] = QLatin1Char('7');
    gui.enter(QStringLiteral("z[0] = 7"));
    QCOMPARE(gui.labelWin->toPlainText(), "out = 7\nz = " + changed.left(20000) + QString::fromUtf8("\u2026 (688,895 characters)"));
    QVERIFY(zLine.revision() != revision);

    // In hex format each element shows as 0x and hex digits, giving 830,100 characters in all. The
    // out line now shows the string "%.12g".
    QString hex = QStringLiteral("{0x7");
    for (int i = 2; i <= 100000; ++i)
        hex += QStringLiteral(", 0x") + QString::number(i, 16);
    hex += QLatin1Char('}');
    gui.enter(QStringLiteral("SetHexFormat()"));
    QCOMPARE(gui.labelWin->toPlainText(),
             "out = \"%.12g\"\nz = " + hex.left(20000) + QString::fromUtf8("\u2026 (830,100 characters)"));
}

// A list whose shared halves make it 2^60 elements wide: the panes make only what they show,
// and Ctrl+Q, which copies whole texts only, says why it copies nothing.
void TestCalculate::widerThanMemory()
{
    // The expected beginning opens with 61 braces: one for each of the 60 doublings, plus one for
    // the innermost {1}.
    const QString beginning = doubledList(60, 20000);
    QCOMPARE(beginning.left(82), QString(61, '{') + QStringLiteral("1}, {1}}, {{1}, {1}}}"));
    const QString shown = beginning.left(20000) + QString::fromUtf8("\u2026 (more than 1,000,000 characters)");

    Gui gui;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    gui.enter(QStringLiteral("l = {1}; for(i = 0; i < 60; i++; l = {l, l})"));
    // Only the first and last 200 characters are compared. That is enough to check both the
    // beginning and the length marker.
    QCOMPARE(paragraphs(gui.outputWin).at(1).left(200), (">outl[0] = " + shown).left(200));
    QCOMPARE(paragraphs(gui.outputWin).at(1).right(200), (">outl[0] = " + shown).right(200));
    // For a value this wide, the marker gives no exact length, only "more than 1,000,000
    // characters".
    QCOMPARE(gui.labelWin->toPlainText(), "i = 60\nl = " + shown + "\nout = " + shown);
    // Ctrl+Q refuses texts over 100,000,000 characters and writes the reason in the output pane.
    // The clipboard keeps "before".
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(paragraphs(gui.outputWin).mid(2),
             (QStringList{">Ctrl+Q: the result has more than 100,000,000 characters; nothing was copied", ">"}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));

    // Ten million elements also pass the 1,000,000 mark, so the same wording appears. The expected
    // numbers are built only until they reach 20,000 characters.
    gui.enter(QStringLiteral("t = Table(10000000, '#')"));
    QString numbers = QStringLiteral("{1");
    for (int i = 2; numbers.size() < 20000; ++i)
        numbers += QStringLiteral(", ") + QString::number(i);
    QCOMPARE(paragraphs(gui.outputWin).at(4),
             ">outl[1] = " + numbers.left(20000) + QString::fromUtf8("\u2026 (more than 1,000,000 characters)"));
}

// Making a long text for Ctrl+Q serves events, and Break stops it.
void TestCalculate::copyStopsAtBreak()
{
    Gui gui;
    QGuiApplication::clipboard()->setText(QStringLiteral("before"));
    // The same 2^60-wide list gives Ctrl+Q a long text to build.
    gui.enter(QStringLiteral("l = {1}; for(i = 0; i < 60; i++; l = {l, l})"));
    QString busyText;
    // A zero timer runs at the first event turn inside the copy, which proves the copy serves
    // events. The timer records the busy label, then clicks Break.
    QTimer::singleShot(0, [&] {
        busyText = gui.calcBtn->text();
        gui.calcBtn->click();
    });
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(busyText, QStringLiteral("Break ..."));
    QCOMPARE(paragraphs(gui.outputWin).mid(2), (QStringList{">Ctrl+Q: stopped; nothing was copied", ">"}));
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("before"));
    QCOMPARE(gui.calcBtn->text(), QStringLiteral("Calculate"));

    gui.enter(QStringLiteral("2+2")); // the break does not reach the next evaluation
    QCOMPARE(paragraphs(gui.outputWin).at(4), QStringLiteral(">outl[1] = 4"));
}

void TestCalculate::clearAllRunsStartupScript()
{
    // autoload.vx is written into the working directory set up for this test. Each Gui runs it at
    // start-up; it prints "loaded" and sets z.
    TemporaryWorkingDir workingDir;
    writeFile(QStringLiteral("autoload.vx"), "PrintLn(\"loaded\");\nz = 7\n");
    {
        Gui gui;
        // The start-up output is the printed line followed by a closing "<" paragraph. out = 7 is
        // the script's last value.
        QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<loaded", "<"}));
        QCOMPARE(gui.labelWin->toPlainText(), QStringLiteral("out = 7\nz = 7"));

        gui.enter(QStringLiteral("y = 1+2"));
        QTest::keyClicks(gui.inputWin, QStringLiteral("kept"));
        const QString numbers = gui.baseWin->toPlainText();
        QCOMPARE(numbers, QStringLiteral("3\n3\n0x00000003\n0b00000000000000000000000000000011"));

        // Clear all must bring the output and label panes back to the start-up state. It must
        // leave the typed input, the number pane and the history alone.
        QAction* clearAll = gui.action("clearAllAction");
        QVERIFY(clearAll->isEnabled());
        clearAll->trigger();
        QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<loaded", "<"}));
        QCOMPARE(gui.labelWin->toPlainText(), QStringLiteral("out = 7\nz = 7"));
        QCOMPARE(gui.input(), QStringLiteral("kept"));
        QCOMPARE(gui.baseWin->toPlainText(), numbers);
        QTest::keyClick(gui.inputWin, Qt::Key_Up);
        QCOMPARE(gui.input(), QStringLiteral("y = 1+2"));
    }
}

void TestCalculate::breakStopsEndlessLoop_data()
{
    QTest::addColumn<bool>("byClose");
    QTest::newRow("Break button") << false;
    QTest::newRow("window close") << true;
}

void TestCalculate::breakStopsEndlessLoop()
{
    QFETCH(bool, byClose);
    Gui gui;
    // keyClicks types the loop without entering it.
    QTest::keyClicks(gui.inputWin, QStringLiteral("while(1; 0)"));

    QString busyText;
    bool inputEnabled = true;
    bool clearAllEnabled = true;
    bool closed = true;
    bool minimizedByEscape = false;
    // The timer fires 200 ms later, inside the event turns that the running evaluation serves. The
    // Return click below does not return until the loop stops.
    QTimer::singleShot(200, [&] {
        busyText = gui.calcBtn->text();
        inputEnabled = gui.inputWin->isEnabled();
        clearAllEnabled = gui.action("clearAllAction")->isEnabled();
        // Escape keeps the disabled input and minimises instead.
        QTest::keyClick(gui.dlg.get(), Qt::Key_Escape);
        minimizedByEscape = gui.dlg->isMinimized();
        // showNormal brings the minimised window back before the break is asked for.
        gui.dlg->showNormal();
        // While busy, close() is refused and returns false. It still stops the loop, just as the
        // Break button does.
        if (byClose)
            closed = gui.dlg->close();
        else
            gui.calcBtn->click();
    });
    QTest::keyClick(gui.inputWin, Qt::Key_Return); // returns once the loop has stopped

    QCOMPARE(busyText, QStringLiteral("Break ..."));
    QVERIFY(!inputEnabled);
    QVERIFY(!clearAllEnabled);
    QVERIFY(minimizedByEscape);
    if (byClose)
        QVERIFY(!closed);
    QVERIFY(gui.dlg->isVisible());
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<while(1; 0)", ">info: 'break by user'", ">"}));
    // After a break, the input keeps its text with nothing selected, ready for another try.
    QCOMPARE(gui.input(), QStringLiteral("while(1; 0)"));
    QVERIFY(!gui.inputWin->textCursor().hasSelection());
    QCOMPARE(gui.calcBtn->text(), QStringLiteral("Calculate"));
    QVERIFY(gui.inputWin->isEnabled());
    QVERIFY(gui.action("clearAllAction")->isEnabled());

    // Idle again: the next input runs normally and a close is accepted.
    QTest::keyClick(gui.inputWin, Qt::Key_Escape);
    gui.enter(QStringLiteral("6*7"));
    QCOMPARE(paragraphs(gui.outputWin).at(3), QStringLiteral(">outl[0] = 42"));
    // Once idle, the window accepts a close.
    QVERIFY(gui.dlg->close());
}

void TestCalculate::typingAheadReachesNothing_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("asOutcomeShows");
    QTest::addColumn<QString>("outcome");
    QTest::addColumn<QString>("inputAfter");

    // The 100,000-turn loop keeps the evaluation running while it serves events. The loop text is
    // 32 characters long, so "nope" starts at index 32, and the message gives pos 33.
    const QString loop = QStringLiteral("for(i = 0; i < 100000; i++; 0); ");
    const QString error = QStringLiteral(">error: 'undefined symbol' \"nope\" at pos 33");
    // After a result the input empties. After an error it keeps the failed text, and none of the
    // typed keys are added to it.
    QTest::newRow("while it runs, then a result") << loop + "1" << false << ">outl[0] = 1" << "";
    QTest::newRow("while it runs, then an error") << loop + "nope" << false << error << loop + "nope";
    QTest::newRow("while the error shows") << loop + "nope" << true << error << loop + "nope";
}

// A user types the next input, Tab and Space included, before the calculation ends: the keys
// reach neither the Break button nor the input that stays for correction.
void TestCalculate::typingAheadReachesNothing()
{
    QFETCH(QString, input);
    QFETCH(bool, asOutcomeShows);
    QFETCH(QString, outcome);
    QFETCH(QString, inputAfter);
    // These keys would type "y = 2", then press Tab, Space and Return.
    const QList<std::pair<Qt::Key, QString>> keys{{Qt::Key_Y, "y"},     {Qt::Key_Space, " "}, {Qt::Key_Equal, "="},
                                                  {Qt::Key_Space, " "}, {Qt::Key_2, "2"},     {Qt::Key_Tab, "\t"},
                                                  {Qt::Key_Space, " "}, {Qt::Key_Return, "\r"}};
    bool typed = false;
    Gui gui;
    // The window must be active so that key events sent to its QWindow reach the focused widget.
    gui.dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gui.dlg.get()));
    QWindow* window = gui.dlg->windowHandle();
    if (asOutcomeShows) {
        // Keys that wait while the window is too busy to read them, as a user's keys wait.
        QObject::connect(gui.outputWin->document(), &QTextDocument::contentsChange, gui.dlg.get(), [&] {
            if (typed || !gui.outputWin->toPlainText().contains(QStringLiteral("error")))
                return;
            typed = true;
            for (const auto& [key, text] : keys) {
                QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier, text));
                QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier, text));
            }
        });
    } else {
        QTimer::singleShot(0, [&] { // at the evaluation's first turn of serving events
            for (const auto& [key, text] : keys)
                QTest::keyClick(window, key);
        });
    }
    gui.enter(input);
    // processEvents delivers any keys still queued, so the checks below see their effect.
    QCoreApplication::processEvents();
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<" + input, outcome, ">"}));
    QCOMPARE(gui.input(), inputAfter);
    // Focus is back in the input, not on the button that Tab and Space could have pressed.
    QVERIFY(gui.inputWin->hasFocus());
}

// The start-up script serves events; until it ends, a clear-all must not start and a close
// only stops the script.
void TestCalculate::startupScriptIsBusy()
{
    TemporaryWorkingDir workingDir;
    // The script prints "start" and then counts i up forever, so "after" never prints.
    writeFile(QStringLiteral("autoload.vx"), "PrintLn(\"start\");\ni = 0;\nwhile(1; i++);\nPrintLn(\"after\")\n");

    // Should the script not stop, fail loudly instead of hanging.
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { qFatal("the start-up script was not stopped"); });
    // Ten seconds pass before the watchdog ends the run.
    watchdog.start(10000);

    QString busyText;
    bool closed = true;
    bool clearAllEnabled = true;
    // Gui's constructor does not return until the script stops. So the timer fires inside it and
    // must find the dialog among the top-level widgets, because gui does not exist yet. If no
    // dialog is found, nothing is done, and the watchdog ends the run.
    QTimer::singleShot(200, [&] {
        CVexmarDlg* w = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* dlg = qobject_cast<CVexmarDlg*>(top))
                w = dlg;
        if (!w)
            return;
        busyText = w->findChild<QPushButton*>(QStringLiteral("calcBtn"))->text();
        QAction* clearAll = w->findChild<QAction*>(QStringLiteral("clearAllAction"));
        clearAllEnabled = clearAll->isEnabled();
        clearAll->trigger();
        QMetaObject::invokeMethod(w, "clearAll"); // the slot itself refuses too
        // The refused close stops the script, which lets the Gui constructor return.
        closed = w->close();
    });
    Gui gui; // returns once the script has stopped
    watchdog.stop();

    QCOMPARE(busyText, QStringLiteral("Break ..."));
    QVERIFY(!clearAllEnabled);
    QVERIFY(!closed);
    QVERIFY(gui.dlg->isVisible());
    QCOMPARE(paragraphs(gui.outputWin), (QStringList{"<start", "<"}));
    // The value of i depends on timing, so only the line's start is checked.
    QVERIFY(gui.labelWin->toPlainText().startsWith(QStringLiteral("i = ")));
    QCOMPARE(gui.calcBtn->text(), QStringLiteral("Calculate"));
    QVERIFY(gui.inputWin->isEnabled());

    gui.enter(QStringLiteral("1"));
    QCOMPARE(paragraphs(gui.outputWin).mid(1, 2), (QStringList{"<1", ">outl[0] = 1"}));
}

VEXMAR_GUI_TEST_MAIN(TestCalculate)
#include "test_calculate.moc"
