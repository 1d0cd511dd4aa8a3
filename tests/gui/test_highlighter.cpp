// The highlighter as a table: an input line and the format of each of its characters.

#include "GuiTestHelpers.h"
#include "SyntaxHighlighter.h"

#include <QApplication>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <climits>

namespace {

// The code of every character of the document's first line.
QString formatCodes(const QTextDocument& doc) { return blockCodes(doc.firstBlock()); }

// Builds a fresh document with its own highlighter, sets the settings before any text exists, then
// inserts the line in one edit so the highlighter colours it once. Every expected string in the
// tables below has exactly one code per input character.
QString highlighted(const QString& line, const HighlighterSettings& settings)
{
    QTextDocument doc;
    doc.documentLayout(); // without a layout, a document reports no changes to its highlighter
    auto* h = new SyntaxHighlighter(&doc);
    h->setSettings(settings);
    QTextCursor(&doc).insertText(line);
    return formatCodes(doc);
}

} // namespace

class TestHighlighter : public QObject {
    Q_OBJECT

private slots:
    void defaults();
    void colours_data();
    void colours();
    void groupSizes_data();
    void groupSizes();
    void longLineColouredToLimit_data();
    void longLineColouredToLimit();
    void slotsRegroupAtOnce();
    void coloursAreOpaque();
};

void TestHighlighter::defaults()
{
    QTextDocument doc;
    auto* h = new SyntaxHighlighter(&doc);
    const HighlighterSettings& s = h->settings;
    QCOMPARE(s.sameDigitsDec, 3);
    QCOMPARE(s.sameDigitsHex, 4);
    QCOMPARE(s.sameDigitsBin, 4);
    QCOMPARE(s.sameDigitsOct, 2);
    QCOMPARE(s.operators, 0xFFFF0000u);
    QCOMPARE(s.functions, 0xFFFF0000u);
    QCOMPARE(s.strings, 0xFF006400u);
    QCOMPARE(s.labels, 0xFFA9A9A9u);
    // Eight number colours, one per digit-group segment; the table alternates two colours within
    // the first four and within the last four.
    const QRgb numbers[8] = {0xFF000000, 0xFF0000FF, 0xFF000000, 0xFF0000FF,
                             0xFF000000, 0xFF008000, 0xFF000000, 0xFF008000};
    for (int i = 0; i < 8; ++i)
        QCOMPARE(s.numbers[i], numbers[i]);
    // The formats already come from these defaults right after construction, with no call to
    // setSettings; index 5 is the sixth number colour.
    QCOMPARE(h->labelFormat.foreground().color(), QColor(0xA9, 0xA9, 0xA9));
    QCOMPARE(h->numberFormats[5].foreground().color(), QColor(0, 0x80, 0));
}

void TestHighlighter::colours_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // Decimal groups of three run outward from the point. Before it, 890, 567 and 234 take
    // segments 1 to 3 and the lone 1 takes 4. After it, 123, 456 and 789 take 1 to 3 and the 0
    // takes 4. The point itself takes 1.
    QTest::newRow("decimal with fraction") << "1234567890.1234567890" << "433322211111112223334";
    // The prefix takes code 1, then the digits group in fours from their right end: ef01 is
    // segment 1 and abcd segment 2.
    QTest::newRow("hex") << "0xabcdef01" << "1122221111";
    QTest::newRow("binary, eight groups") << "0b11111100110010101111110011001010"
                                          << "1188887777666655554444333322221111";
    QTest::newRow("octal") << "0o12345670" << "1144332211";
    QTest::newRow("prefix letters in capitals") << "0XaB 0B10 0O7" << "1111_1111_111";
    QTest::newRow("hex digits end at a non-digit") << "0x1g" << "111l";
    QTest::newRow("octal ends at 8") << "0o78" << "1111";
    QTest::newRow("function call") << "function(label1, label2)" << "ffffffffollllllo_llllllo";
    QTest::newRow("power of a call") << "sin(label1)**2" << "fffollllllooo1";
    // The blank right after a label carries the label code, while the blank after the = operator
    // stays uncoloured.
    QTest::newRow("label with its blank, string") << "stringlabel = \"this is a string\""
                                                  << "llllllllllllo_ssssssssssssssssss";
    QTest::newRow("full leftmost group") << "123456" << "222111";
    QTest::newRow("shorter than a group") << "12" << "11";
    // Nine groups of three: the ninth, leftmost group goes back to segment 1, so segments cycle
    // through eight.
    QTest::newRow("ninth group wraps to segment 1") << "111222333444555666777888999"
                                                    << "111888777666555444333222111";
    QTest::newRow("0x at the end") << "0x" << "11";
    QTest::newRow("0 at the end") << "x = 0" << "llo_1";
    QTest::newRow("exponent letter starts a word") << "5else" << "11lll";
    // Only the e joins the number; the minus is an operator and 15 starts a new number with its
    // own grouping.
    QTest::newRow("exponent sign and digits scanned afresh") << "1e-15" << "11o11";
    QTest::newRow("point and exponent") << "1.5E3" << "11111";
    QTest::newRow("trailing point") << "12." << "111";
    // With nothing before the point, the point stays uncoloured and the fraction groups from its
    // right end: 234 is segment 1 and the 1 segment 2.
    QTest::newRow("point without digits before") << ".1234" << "_2111";
    QTest::newRow("unterminated string") << "\"abc" << "ssss";
    // The string ends at the second quote, so b is a label and the last quote opens a string that
    // runs to the line's end.
    QTest::newRow("backslash does not escape") << "\"a\\\"b\"" << "ssssls";
    QTest::newRow("leading underscore") << "_abc" << "_lll";
    QTest::newRow("hash name") << "#1" << "ll";
    QTest::newRow("name with @ and digits") << "f@2" << "lll";
    QTest::newRow("blank before parenthesis") << "sin (x)" << "ffffolo";
    QTest::newRow("two names one run") << "a b" << "lll";
    QTest::newRow("accented letter ends a name") << QString::fromUtf8("café1") << "lll_1";
    QTest::newRow("operators") << "!%&()*+,-/;<=>^|~" << "ooooooooooooooooo";
    QTest::newRow("uncoloured") << "$.:?@[]_{}'\\`" << "_____________";
    QTest::newRow("empty") << "" << "";
}

void TestHighlighter::colours()
{
    QFETCH(QString, line);
    QFETCH(QString, expected);
    QCOMPARE(highlighted(line, distinctSettings()), expected);
}

void TestHighlighter::groupSizes_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // With size 4, 1234567890 splits as 12|3456|7890 into segments 3, 2, 1, and the fraction
    // splits as 1234|5678|90 into 1, 2, 3.
    QTest::newRow("4, from the options dialog") << 4 << "1234567890.1234567890" << "332222111111111222233";
    // With size 1, nine digits give segments 1 to 8 going outward from the point, and the ninth
    // wraps to 1, on both sides.
    QTest::newRow("1") << 1 << "123456789.123456789" << "1876543211123456781";
    // Sizes of zero or below, like INT_MAX, must leave a whole digit run in one segment.
    QTest::newRow("0 ends, one group") << 0 << "1234567.1234567" << "111111111111111";
    QTest::newRow("-1 ends, one group") << -1 << "1234567.1234567" << "111111111111111";
    QTest::newRow("INT_MIN ends") << INT_MIN << "98765.4321" << "1111111111";
    QTest::newRow("INT_MAX ends") << INT_MAX << "98765.4321" << "1111111111";
    QTest::newRow("0 for every base") << 0 << "0xabcdef01 0b1010101 0o7654321" << "1111111111_111111111_111111111";
}

void TestHighlighter::groupSizes()
{
    QFETCH(int, size);
    QFETCH(QString, line);
    QFETCH(QString, expected);
    // The same group size is given for all four bases.
    QCOMPARE(highlighted(line, distinctSettings(size, size, size, size)), expected);
}

// Past the limit a line keeps no colours; a token that crosses it has, before it, the colours
// of the whole token.
void TestHighlighter::longLineColouredToLimit_data()
{
    QTest::addColumn<QString>("head");
    QTest::addColumn<QString>("tail");
    QTest::addColumn<QString>("headCodes");

    QTest::newRow("many tokens") << "" << "+1" << "";
    QTest::newRow("digits grouped from their end") << "1234567" << "" << "32";
    QTest::newRow("function name") << "abc(" << "" << "ff";
    QTest::newRow("string") << "\"abc\"" << "" << "ss";
    QTest::newRow("hex digits") << "0xabcdef" << "" << "11";
}

void TestHighlighter::longLineColouredToLimit()
{
    QFETCH(QString, head);
    QFETCH(QString, tail);
    QFETCH(QString, headCodes);
    // The highlighter's limit; every line built below is far longer than it.
    const int limit = SyntaxHighlighter::colouredLength;
    const int length = 100000;
    // The head starts two characters before the limit, after blanks or "1+" pairs.
    QString line = tail.isEmpty() ? QString(limit - 2, QLatin1Char(' ')) : QString(tail).repeated(length / 2);
    if (!head.isEmpty())
        line += head + QString(length - line.size() - head.size(), QLatin1Char(' '));
    // Before the limit come uncoloured blanks and the first two codes of the whole token. For
    // example, 1234567 in groups of three is 3222111, so 32. In the many-tokens case each +1 pair
    // reads o1 up to the limit.
    QString expected = tail.isEmpty() ? QString(limit - 2, QLatin1Char('_')) + headCodes
                                      : QStringLiteral("o1").repeated(limit / 2);
    // Everything from the limit on must be uncoloured.
    expected += QString(length - expected.size(), QLatin1Char('_'));
    QCOMPARE(highlighted(line, distinctSettings()), expected);
}

void TestHighlighter::slotsRegroupAtOnce()
{
    QTextDocument doc;
    doc.documentLayout();
    auto* h = new SyntaxHighlighter(&doc);
    h->setSettings(distinctSettings());
    QTextCursor(&doc).insertText(QStringLiteral("1234567890.1234567890 0xabcdef01 0b1111 0o1234"));
    QCOMPARE(formatCodes(doc), QStringLiteral("433322211111112223334_1122221111_111111_112211"));
    // Each slot stores its size and recolours the existing text with no edit. Hex in twos gives ab
    // cd ef 01 segments 4 to 1, binary in ones gives 4321, and octal in threes splits 1|234 into 2
    // and 1.
    h->on_sameDigitsDec_changed(4);
    h->on_sameDigitsHex_changed(2);
    h->on_sameDigitsBin_changed(1);
    h->on_sameDigitsOct_changed(3);
    QCOMPARE(formatCodes(doc), QStringLiteral("332222111111111222233_1144332211_114321_112111"));
    QCOMPARE(h->settings.sameDigitsDec, 4);
    QCOMPARE(h->settings.sameDigitsOct, 3);
}

void TestHighlighter::coloursAreOpaque()
{
    QTextDocument doc;
    auto* h = new SyntaxHighlighter(&doc);
    HighlighterSettings s = distinctSettings();
    // The settings keep the zero alpha as given, but the format's colour must come out fully
    // opaque.
    s.labels = 0x00123456; // alpha 0
    h->setSettings(s);
    QCOMPARE(h->settings.labels, 0x00123456u);
    QCOMPARE(h->labelFormat.foreground().color(), QColor(0x12, 0x34, 0x56));
    QCOMPARE(h->labelFormat.foreground().color().alpha(), 255);
}

VEXMAR_GUI_TEST_MAIN(TestHighlighter)
#include "test_highlighter.moc"
