#pragma once
// Colours text of the expression language line by line, with digit groups in alternating colours.

#include <QColor>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>

#include <cstdint>

class QSettings;
class QTextDocument;

// Sixteen 32-bit words, copied as a whole between the panes, the options dialog and the settings file.
struct HighlighterSettings {
    int32_t sameDigitsDec;
    int32_t sameDigitsHex;
    int32_t sameDigitsBin;
    int32_t sameDigitsOct;
    QRgb operators;
    QRgb functions;
    QRgb strings;
    QRgb labels;
    QRgb numbers[8]; // segment colours 1 to 8
};
static_assert(sizeof(HighlighterSettings) == 16 * 4, "HighlighterSettings is sixteen words");

class SyntaxHighlighter : public QSyntaxHighlighter {
    Q_OBJECT

public:
    QTextCharFormat operatorFormat;
    QTextCharFormat functionFormat;
    QTextCharFormat stringFormat;
    QTextCharFormat labelFormat;
    QTextCharFormat numberFormats[8];
    HighlighterSettings settings;

    // Characters of a line that get colours. Qt lays out and paints a line piece by piece
    // between colour changes, and in a wrapped line without blanks every row walks the pieces
    // to the line's end: colouring all of a long line made each edit cost its length squared.
    static constexpr int colouredLength = 3000;

    explicit SyntaxHighlighter(QTextDocument* document);
    ~SyntaxHighlighter() override;

    void setDefaults();
    void setSettings(const HighlighterSettings& s);

    // The settings file's SyntaxHighlighter group; the caller has opened it.
    void readSettings(QSettings& store);
    void writeSettings(QSettings& store) const;

public slots:
    void on_sameDigitsDec_changed(int digits);
    void on_sameDigitsHex_changed(int digits);
    void on_sameDigitsBin_changed(int digits);
    void on_sameDigitsOct_changed(int digits);

protected:
    void highlightBlock(const QString& text) override;

private:
    void colour(int start, int count, const QTextCharFormat& format);
    void colourDigitGroups(int anchor, int limit, int groupSize);
    int prefixedNumber(const QString& text, int p);
    int decimalNumber(const QString& text, int p);
};
