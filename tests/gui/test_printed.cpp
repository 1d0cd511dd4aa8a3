// Printed text in the output pane: every printed line shows, each cut only when it alone passes
// the bound.

#include "GuiTestHelpers.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QRegularExpression>

class TestPrinted : public QObject {
    Q_OBJECT

private slots:
    void linesAsInTheWholeText_data();
    void linesAsInTheWholeText();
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

VEXMAR_GUI_TEST_MAIN(TestPrinted)
#include "test_printed.moc"
