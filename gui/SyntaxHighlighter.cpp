#include "SyntaxHighlighter.h"

#include <QBrush>
#include <QTextDocument>

#include <algorithm>

namespace {

// Character classes by code, the same in every locale; nothing above U+007F belongs to any.
bool isDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool isLetter(char16_t c) { return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z'); }
bool isHexDigit(char16_t c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }
bool isBinDigit(char16_t c) { return c == u'0' || c == u'1'; }
bool isOctDigit(char16_t c) { return c >= u'0' && c <= u'7'; }
bool isWhite(char16_t c) { return (c >= 0x09 && c <= 0x0D) || c == u' '; }

bool isNameChar(char16_t c) { return isLetter(c) || isDigit(c) || c == u'_' || c == u'@' || isWhite(c); }

bool isOperator(char16_t c)
{
    switch (c) {
    case u'!': case u'%': case u'&': case u'(': case u')': case u'*': case u'+': case u',': case u'-':
    case u'/': case u';': case u'<': case u'=': case u'>': case u'^': case u'|': case u'~':
        return true;
    default:
        return false;
    }
}

int skipWhile(const QString& text, int p, bool (*accept)(char16_t))
{
    const int n = int(text.size());
    while (p < n && accept(text[p].unicode()))
        ++p;
    return p;
}

QRgb named(const char* name) { return QColor(QString::fromLatin1(name)).rgb(); }

} // namespace

SyntaxHighlighter::SyntaxHighlighter(QTextDocument* document) : QSyntaxHighlighter(document), settings{}
{
    setDefaults();
}

SyntaxHighlighter::~SyntaxHighlighter() = default;

void SyntaxHighlighter::setDefaults()
{
    HighlighterSettings s{};
    s.sameDigitsDec = 3;
    s.sameDigitsHex = 4;
    s.sameDigitsBin = 4;
    s.sameDigitsOct = 2;
    s.operators = named("red");
    s.functions = named("red");
    s.strings = named("darkGreen");
    s.labels = named("darkGray");
    const char* segments[8] = {"black", "blue", "black", "blue", "black", "green", "black", "green"};
    for (int i = 0; i < 8; ++i)
        s.numbers[i] = named(segments[i]);
    setSettings(s);
}

void SyntaxHighlighter::setSettings(const HighlighterSettings& s)
{
    settings = s;
    // QColor(QRgb) ignores the alpha byte, so every colour is opaque.
    for (int i = 0; i < 8; ++i)
        numberFormats[i].setForeground(QBrush(QColor(settings.numbers[i])));
    operatorFormat.setForeground(QBrush(QColor(settings.operators)));
    functionFormat.setForeground(QBrush(QColor(settings.functions)));
    stringFormat.setForeground(QBrush(QColor(settings.strings)));
    labelFormat.setForeground(QBrush(QColor(settings.labels)));
    rehighlight();
}

void SyntaxHighlighter::on_sameDigitsDec_changed(int digits)
{
    settings.sameDigitsDec = digits;
    rehighlight();
}

void SyntaxHighlighter::on_sameDigitsHex_changed(int digits)
{
    settings.sameDigitsHex = digits;
    rehighlight();
}

void SyntaxHighlighter::on_sameDigitsBin_changed(int digits)
{
    settings.sameDigitsBin = digits;
    rehighlight();
}

void SyntaxHighlighter::on_sameDigitsOct_changed(int digits)
{
    settings.sameDigitsOct = digits;
    rehighlight();
}

// A token that starts in the coloured part is scanned whole, so its colours there are those
// of the whole line.
void SyntaxHighlighter::highlightBlock(const QString& text)
{
    const int n = int(text.size());
    int p = 0;
    while (p < n && p < colouredLength) {
        const char16_t c = text[p].unicode();
        if (c == u'0' && p + 1 < n && QStringView(u"xXbBoO").contains(text[p + 1])) {
            p = prefixedNumber(text, p);
        } else if (isDigit(c)) {
            p = decimalNumber(text, p);
        } else if (c == u'"') {
            // No escapes here: the next quote always closes the string.
            const int close = int(text.indexOf(QLatin1Char('"'), p + 1));
            const int end = close < 0 ? n : close + 1;
            colour(p, end - p, stringFormat);
            p = end;
        } else if (isLetter(c) || c == u'#') {
            const int k = skipWhile(text, p + 1, isNameChar);
            colour(p, k - p, k < n && text[k] == u'(' ? functionFormat : labelFormat);
            p = k;
        } else {
            if (isOperator(c))
                colour(p, 1, operatorFormat);
            ++p;
        }
    }
}

void SyntaxHighlighter::colour(int start, int count, const QTextCharFormat& format)
{
    if (start < colouredLength)
        setFormat(start, std::min(count, colouredLength - start), format);
}

// 0x, 0b or 0o and its digits, grouped from the end of the digits.
int SyntaxHighlighter::prefixedNumber(const QString& text, int p)
{
    colour(p, 2, numberFormats[0]);
    const int s = p + 2;
    int e = s;
    switch (text[p + 1].unicode()) {
    case u'x':
    case u'X': e = skipWhile(text, s, isHexDigit); colourDigitGroups(e, s, settings.sameDigitsHex); break;
    case u'b':
    case u'B': e = skipWhile(text, s, isBinDigit); colourDigitGroups(e, s, settings.sameDigitsBin); break;
    default: e = skipWhile(text, s, isOctDigit); colourDigitGroups(e, s, settings.sameDigitsOct); break;
    }
    return e;
}

// Integer part, optional fraction, optional exponent letter; the exponent's sign and digits
// are scanned afresh by the caller.
int SyntaxHighlighter::decimalNumber(const QString& text, int p)
{
    const int n = int(text.size());
    int j = skipWhile(text, p, isDigit);
    colourDigitGroups(j, p, settings.sameDigitsDec);
    if (j < n && text[j] == u'.') {
        colour(j, 1, numberFormats[0]);
        const int k = skipWhile(text, j + 1, isDigit);
        colourDigitGroups(j + 1, k, settings.sameDigitsDec);
        j = k;
    }
    if (j < n && (text[j] == u'e' || text[j] == u'E')) {
        colour(j, 1, numberFormats[0]);
        ++j;
    }
    return j;
}

// Groups next to the anchor take segment 1, the segments count up away from it and wrap after 8.
// A group size below 1 (possible only from a hand-edited settings file) means no grouping.
void SyntaxHighlighter::colourDigitGroups(int anchor, int limit, int groupSize)
{
    int segment = 0;
    if (anchor > limit) {
        int end = anchor;
        if (groupSize >= 1) {
            while (end - limit > groupSize) {
                colour(end - groupSize, groupSize, numberFormats[segment]);
                segment = (segment + 1) % 8;
                end -= groupSize;
            }
        }
        colour(limit, end - limit, numberFormats[segment]);
    } else if (anchor < limit) {
        if (groupSize < 1) {
            colour(anchor, limit - anchor, numberFormats[0]);
            return;
        }
        for (int start = anchor; start < limit; segment = (segment + 1) % 8) {
            const int length = limit - start < groupSize ? limit - start : groupSize;
            colour(start, length, numberFormats[segment]);
            start += length;
        }
    }
}
