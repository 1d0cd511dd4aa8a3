// Printed text in the output pane: every printed line shows, each cut only when it alone passes
// the bound; the pane keeps its newest lines as a terminal keeps its scrollback; a printed value
// is made only as far as the pane shows it.

#include "GuiTestHelpers.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>

class TestPrinted : public QObject {
    Q_OBJECT

private slots:
    void linesAsInTheWholeText_data();
    void linesAsInTheWholeText();
    void keepsTheNewestLines_data();
    void keepsTheNewestLines();
    void terminalScrollback();
    void valueMadeAsFarAsShown_data();
    void valueMadeAsFarAsShown();
    void endlessLinesStopAtBreak();
};

namespace {

QString grouped(qsizetype n)
{
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::DefaultNumberOptions);
    return c.toString(qlonglong(n));
}

// The file of the working directory that gives t carriage returns: t = {"\r", "e\r\rf"}.
void writeCarriageReturns()
{
    writeFile(QStringLiteral("cr.txt"), "\r\r\ne\r\rf\r\n");
}

const QString setUp = QStringLiteral("t = ReadData(\"cr.txt\"); w = \"\"; for(i = 0; i < 12000; i++; w += \"x\")");

// Random inputs of Print and PrintLn, each with its printed text.
class Prints {
public:
    explicit Prints(quint32 seed) : random(seed) {}

    std::pair<QString, QString> next()
    {
        QStringList calls;
        QString printed;
        for (int n = 1 + int(random.bounded(25)); n > 0; --n) {
            const bool newline = random.bounded(2);
            QString code;
            QString text;
            if (random.bounded(6) == 0) {
                code = QStringLiteral("7");
                text = code;
            } else {
                for (int k = 1 + int(random.bounded(3)); k > 0; --k) {
                    static const std::pair<const char*, const char*> pieces[] = {
                        {"\"ab\"", "ab"}, {"\"\\n\"", "\n"}, {"t[0]", "\r"}, {"t[1]", "e\r\rf"}, {"w", nullptr}};
                    const auto& [c, r] = pieces[random.bounded(5)];
                    code += (code.isEmpty() ? QString() : QStringLiteral(" + ")) + QString::fromLatin1(c);
                    text += r ? QString::fromLatin1(r) : QString(12000, QLatin1Char('x'));
                }
            }
            calls << (newline ? QStringLiteral("PrintLn(%1)") : QStringLiteral("Print(%1)")).arg(code);
            printed += text + (newline ? QStringLiteral("\n") : QString());
        }
        return {calls.join(QStringLiteral("; ")) + QStringLiteral("; 0"), printed};
    }

private:
    QRandomGenerator random;
};

// The paragraphs an input shows, made from its whole printed text at once: the text split at
// its line ends, each line cut alone, the result line in the paragraph of the last.
QStringList wholeOutput(const QString& input, const QString& printed, const QString& result)
{
    static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
    QStringList lines = printed.split(lineEnd);
    for (QString& line : lines) {
        if (line.size() > 20000)
            line = line.left(20000) + QString::fromUtf8("\u2026 (%1 characters)").arg(grouped(line.size()));
        line.prepend(QLatin1Char('<'));
    }
    lines.last() = QLatin1Char('>') + lines.last().mid(1) + result;
    return QStringList{QLatin1Char('<') + input} + lines + QStringList{QStringLiteral(">")};
}

} // namespace

void TestPrinted::linesAsInTheWholeText_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u, 6u})
        QTest::addRow("seed %u", seed) << seed;
}

// The pane gets printed text in pieces and cuts lines as they come; it must show what the whole
// printed text, split and cut at once, shows. Line ends of every kind fall inside and between
// prints, and lines pass the bound in one print or in many.
void TestPrinted::linesAsInTheWholeText()
{
    QFETCH(quint32, seed);
    TemporaryWorkingDir workingDir;
    writeCarriageReturns();
    Gui gui;
    gui.enter(setUp);
    Prints prints(seed);
    for (int k = 1; k <= 8; ++k) {
        const qsizetype before = paragraphs(gui.outputWin).size() - 1;
        const auto [input, printed] = prints.next();
        gui.enter(input);
        QCOMPARE(paragraphs(gui.outputWin).mid(before), wholeOutput(input, printed, QStringLiteral("outl[%1] = 0").arg(k)));
    }
}

void TestPrinted::keepsTheNewestLines_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u})
        QTest::addRow("seed %u", seed) << seed;
}

// A pane of 40 lines and 3,000 characters beside one that keeps everything, after the same
// random inputs: it shows the newest lines of the other, and a first line that counts the rest.
void TestPrinted::keepsTheNewestLines()
{
    QFETCH(quint32, seed);
    TemporaryWorkingDir workingDir;
    writeCarriageReturns();
    const auto restore = qScopeGuard([lines = CVexmarDlg::outputLines, characters = CVexmarDlg::outputCharacters] {
        CVexmarDlg::outputLines = lines;
        CVexmarDlg::outputCharacters = characters;
    });
    CVexmarDlg::outputLines = 40;
    CVexmarDlg::outputCharacters = 3000;
    Gui bounded;
    CVexmarDlg::outputLines = CVexmarDlg::outputCharacters = 1 << 30;
    Gui whole;
    const QString shortW = QStringLiteral("t = ReadData(\"cr.txt\"); w = \"\"; for(i = 0; i < 500; i++; w += \"x\")");
    QRandomGenerator random(seed);
    for (int step = 0; step < 60; ++step) {
        QString input;
        switch (random.bounded(6)) {
        case 0: input = QStringLiteral("for(i = 0; i < %1; i++; PrintLn(i))").arg(random.bounded(130)); break;
        case 1: input = QStringLiteral("for(i = 0; i < %1; i++; PrintLn(w))").arg(random.bounded(16)); break;
        case 2: input = QStringLiteral("Print(w + t[0]); Print(\"a\\nb\"); 1"); break;
        case 3: input = QStringLiteral("1 +"); break;
        case 4: input = QStringLiteral("Print(\"c\"); %1").arg(random.bounded(1000)); break;
        default: input = step % 2 ? shortW : QStringLiteral("nope");
        }
        if (step == 30) // a cut line shows while it is open, then lines push it out
            input = shortW + QStringLiteral("; for(i = 0; i < 45; i++; Print(w)); t0 = GetTicks(); "
                                            "while(GetTicks() - t0 < 150; 0); for(i = 0; i < 100; i++; PrintLn(i))");
        for (const Gui* gui : {&bounded, &whole}) {
            QTest::keyClick(gui->inputWin, Qt::Key_Escape);
            gui->enter(input);
        }
        QStringList kept = paragraphs(bounded.outputWin);
        const QStringList all = paragraphs(whole.outputWin);
        if (kept.first().endsWith(QStringLiteral(" earlier lines dropped)"))) {
            const qsizetype gone = all.size() - (kept.size() - 1);
            QCOMPARE(kept.takeFirst(), QString::fromUtf8("<\u2026 (%1 earlier lines dropped)").arg(grouped(gone)));
        }
        QCOMPARE(kept, all.mid(all.size() - kept.size()));
        QVERIFY2(kept.size() <= 44 + 1, qPrintable(QString::number(kept.size())));
        QVERIFY(kept.join(QString()).size() <= 3300 + 600);
    }
}

// The window's own bounds: the oldest of 25,000 lines go, and the first line says how many.
void TestPrinted::terminalScrollback()
{
    Gui gui;
    gui.enter(QStringLiteral("for(i = 0; i < 25000; i++; PrintLn(i))"));
    QStringList shown = paragraphs(gui.outputWin);
    QVERIFY2(shown.size() <= 11003, qPrintable(QString::number(shown.size())));
    const qsizetype gone = 25003 - (shown.size() - 1); // the echo, the lines, the result line
    QCOMPARE(shown.takeFirst(), QString::fromUtf8("<\u2026 (%1 earlier lines dropped)").arg(grouped(gone)));
    QCOMPARE(shown.takeLast(), QStringLiteral(">"));
    QCOMPARE(shown.takeLast(), QStringLiteral(">outl[0] = 24999"));
    for (qsizetype k = 0; k < shown.size(); ++k)
        QCOMPARE(shown[k], QStringLiteral("<%1").arg(25000 - shown.size() + k));
}

void TestPrinted::valueMadeAsFarAsShown_data()
{
    QTest::addColumn<int>("doublings");
    QTest::newRow("2^25 elements") << 25;
    QTest::newRow("2^60 elements, wider than memory") << 60;
}

// As a result's text is: the pane shows 20,000 characters of the line, and the text is made no
// further than the counted length.
void TestPrinted::valueMadeAsFarAsShown()
{
    QFETCH(int, doublings);
    Gui gui;
    const QString input = QStringLiteral("l = {1}; for(i = 0; i < %1; i++; l = {l, l}); PrintLn(l); 0").arg(doublings);
    gui.enter(input);
    QCOMPARE(paragraphs(gui.outputWin),
             (QStringList{"<" + input, "<" + doubledList(doublings, 20000).left(20000) +
                                                QString::fromUtf8("\u2026 (more than 1,000,000 characters)"),
                          ">outl[0] = 0", ">"}));
}

// 2^60 lines: the making goes on while the window serves events, until Break stops it.
void TestPrinted::endlessLinesStopAtBreak()
{
    Gui gui;
    QTimer::singleShot(300, gui.calcBtn, &QPushButton::click);
    const QString input = QStringLiteral("l = {\"a\\n\"}; for(i = 0; i < 60; i++; l = {l, l}); PrintLn(l)");
    gui.enter(input);
    const QStringList shown = paragraphs(gui.outputWin);
    QVERIFY2(shown.size() <= 11003, qPrintable(QString::number(shown.size())));
    QVERIFY(shown.at(shown.size() - 2).endsWith(QStringLiteral("info: 'break by user'")));
    QCOMPARE(shown.last(), QStringLiteral(">"));
    QCOMPARE(gui.input(), input);
}

VEXMAR_GUI_TEST_MAIN(TestPrinted)
#include "test_printed.moc"
