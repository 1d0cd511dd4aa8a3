// The label pane changes only the entries that changed: after any inputs it reads as a pane
// filled anew, and long values come in steps while the window serves events.

#include "GuiTestHelpers.h"

#include <QRandomGenerator>

#include <map>

class TestLabels : public QObject {
    Q_OBJECT

private slots:
    void readsAsFilledAnew_data();
    void readsAsFilledAnew();
    void thousandLongValues();
};

namespace {

// What a pane filled anew with these entries reads: the texts, a line end between two, inserted
// as plain text.
QString filledAnew(const QStringList& entries)
{
    QTextDocument pane;
    QTextCursor(&pane).insertText(entries.join(QLatin1Char('\n')));
    return pane.toPlainText();
}

// Random inputs and the labels and functions they leave, kept beside the window's engine.
class Inputs {
public:
    // The window has read the file into t.
    explicit Inputs(quint32 seed) : random(seed) { labels = {{QStringLiteral("t"), lines}, {QStringLiteral("out"), lines}}; }

    // One input of one to three statements; the model follows it.
    QString next()
    {
        QStringList statements;
        std::optional<QString> result;
        if (random.bounded(8) == 0) {
            statements << QStringLiteral("ClearAll(); t = ") + readFile;
            labels = {{QStringLiteral("t"), lines}};
            functions.clear();
            result = lines;
        }
        for (int n = 1 + int(random.bounded(2)); n > 0; --n) {
            const auto [code, shown] = value();
            switch (random.bounded(4)) {
            case 0: { // a function: its definition is a message
                const QString name = QString(QChar(u'f' + random.bounded(2)));
                const bool two = random.bounded(2);
                statements << name + (two ? QStringLiteral("(x, y) = x") : QStringLiteral("(x) = x"));
                functions[name + (two ? QStringLiteral("@2") : QStringLiteral("@1"))] =
                    name + (two ? QStringLiteral("(x, y)") : QStringLiteral("(x)"));
                result.reset();
                break;
            }
            case 1: // printed text, and its value the result
                statements << QStringLiteral("Print(%1)").arg(code);
                result = shown;
                break;
            default: {
                const QString name = QString(QChar(u'a' + random.bounded(5)));
                statements << name + QStringLiteral(" = ") + code;
                labels[name] = shown;
                result = shown;
            }
            }
        }
        if (result)
            labels[QStringLiteral("out")] = *result;
        return statements.join(QStringLiteral("; "));
    }

    QStringList entries() const
    {
        QStringList all;
        for (const auto& [name, shown] : labels)
            all << name + QStringLiteral(" = ") + shown;
        for (const auto& [key, text] : functions)
            all << text;
        return all;
    }

    static inline const QString readFile = QStringLiteral("ReadData(\"cr.txt\")");

private:
    // The file's lines, as ReadData gives them.
    const QString lines = QStringLiteral("{\"\r\", \"e\r\rf\"}");
    QRandomGenerator random;
    std::map<QString, QString> labels;
    std::map<QString, QString> functions;

    // A value's code and its shown text. The strings hold line ends of every kind: "\n" typed,
    // and carriage returns from the file that the test's working directory holds.
    std::pair<QString, QString> value()
    {
        const int kind = int(random.bounded(4));
        if (kind == 0) {
            const QString n = QString::number(random.bounded(100));
            return {n, n};
        }
        QString code;
        QString raw;
        for (int k = int(random.bounded(4)); k > 0; --k) {
            static const std::pair<const char*, const char*> pieces[] = {
                {"\"x\"", "x"}, {"\"yz\"", "yz"}, {"\"\\n\"", "\n"}, {"t[0]", "\r"}, {"t[1]", "e\r\rf"}};
            const auto& [c, r] = pieces[random.bounded(5)];
            code += (code.isEmpty() ? QString() : QStringLiteral(" + ")) + QString::fromLatin1(c);
            raw += QString::fromLatin1(r);
        }
        if (code.isEmpty())
            code = QStringLiteral("\"\"");
        const QString string = QLatin1Char('"') + raw + QLatin1Char('"');
        if (kind == 1)
            return {code, string};
        return {QStringLiteral("{%1, 7}").arg(code), QStringLiteral("{%1, 7}").arg(string)};
    }
};

} // namespace

void TestLabels::readsAsFilledAnew_data()
{
    QTest::addColumn<quint32>("seed");
    for (quint32 seed : {1u, 2u, 3u, 4u, 5u})
        QTest::addRow("seed %u", seed) << seed;
}

// Values with line ends of every kind come, change and go, with labels, functions and printed
// text between them; after each input the pane must read as one filled anew.
void TestLabels::readsAsFilledAnew()
{
    QFETCH(quint32, seed);
    TemporaryWorkingDir workingDir;
    writeFile(QStringLiteral("cr.txt"), "\r\r\ne\r\rf\r\n");
    Gui gui;
    gui.enter(QStringLiteral("t = ") + Inputs::readFile);
    Inputs inputs(seed);
    for (int step = 0; step < 40; ++step) {
        const QString input = inputs.next();
        gui.enter(input);
        QCOMPARE(gui.input(), QString());
        QCOMPARE(gui.labelWin->toPlainText(), filledAnew(inputs.entries()));
    }
}

// A thousand labels of 20,000 characters each: the pane takes them in steps, the window serving
// events in between, and a later change rewrites only the lines that changed.
void TestLabels::thousandLongValues()
{
    Gui gui;
    gui.enter(QStringLiteral("s = \"\"; for(i = 0; i < 19998; i++; s += \"x\")"));
    qsizetype added = 0;
    QObject::connect(gui.labelWin->document(), &QTextDocument::contentsChange,
                     [&added](int, int, int charsAdded) { added += charsAdded; });

    gui.enter(QStringLiteral("for(i = 1000; i < 2000; i++; Eval(\"l\" + (string)i + \" = s\")); 0"));
    const QString s = QLatin1Char('"') + QString(19998, QLatin1Char('x')) + QLatin1Char('"');
    QStringList entries{QStringLiteral("i = 2000")};
    for (int i = 1000; i < 2000; ++i)
        entries << QStringLiteral("l%1 = ").arg(i) + s;
    entries << QStringLiteral("out = 0") << "s = " + s;
    QVERIFY2(added < 2000000, qPrintable(QString::number(added)));
    const QString all = filledAnew(entries);
    QTRY_COMPARE_WITH_TIMEOUT(gui.labelWin->toPlainText(), all, 60000);

    added = 0;
    gui.enter(QStringLiteral("l1500 = 1"));
    entries[501] = QStringLiteral("l1500 = 1");
    entries[1001] = QStringLiteral("out = 1");
    QCOMPARE(gui.labelWin->toPlainText(), filledAnew(entries));
    QVERIFY2(added < 100, qPrintable(QString::number(added)));
}

VEXMAR_GUI_TEST_MAIN(TestLabels)
#include "test_labels.moc"
