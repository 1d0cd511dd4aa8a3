// The highlighter's part of the settings file, below the group the caller has opened.

#include "SyntaxHighlighter.h"

#include <QSettings>

namespace {

// Colours are written unsigned; the integer conversion keeps the low 32 bits of a number, so a
// word above the signed range comes back unchanged. Text that is no number reads as 0.
void readWord(QSettings& store, const char* key, int32_t& word)
{
    word = store.value(QLatin1String(key), word).toInt();
}

void readWord(QSettings& store, const char* key, QRgb& word)
{
    word = static_cast<QRgb>(store.value(QLatin1String(key), word).toInt());
}

} // namespace

// Each missing key keeps the highlighter's current value; the stored array size is ignored.
void SyntaxHighlighter::readSettings(QSettings& store)
{
    HighlighterSettings s = settings;
    readWord(store, "sameDigitsHex", s.sameDigitsHex);
    readWord(store, "sameDigitsBin", s.sameDigitsBin);
    readWord(store, "sameDigitsDec", s.sameDigitsDec);
    readWord(store, "sameDigitsOct", s.sameDigitsOct);
    store.beginGroup(QStringLiteral("color"));
    readWord(store, "operators", s.operators);
    readWord(store, "functions", s.functions);
    readWord(store, "strings", s.strings);
    readWord(store, "labels", s.labels);
    store.beginReadArray(QStringLiteral("numbers"));
    for (int i = 0; i < 8; ++i) {
        store.setArrayIndex(i);
        readWord(store, "segment", s.numbers[i]);
    }
    store.endArray();
    store.endGroup();
    setSettings(s);
}

void SyntaxHighlighter::writeSettings(QSettings& store) const
{
    store.setValue(QStringLiteral("sameDigitsHex"), int(settings.sameDigitsHex));
    store.setValue(QStringLiteral("sameDigitsBin"), int(settings.sameDigitsBin));
    store.setValue(QStringLiteral("sameDigitsDec"), int(settings.sameDigitsDec));
    store.setValue(QStringLiteral("sameDigitsOct"), int(settings.sameDigitsOct));
    store.beginGroup(QStringLiteral("color"));
    store.setValue(QStringLiteral("operators"), uint(settings.operators));
    store.setValue(QStringLiteral("functions"), uint(settings.functions));
    store.setValue(QStringLiteral("strings"), uint(settings.strings));
    store.setValue(QStringLiteral("labels"), uint(settings.labels));
    // Size left open: QSettings drops any old size and writes 8 when the array ends.
    store.beginWriteArray(QStringLiteral("numbers"));
    for (int i = 0; i < 8; ++i) {
        store.setArrayIndex(i);
        store.setValue(QStringLiteral("segment"), uint(settings.numbers[i]));
    }
    store.endArray();
    store.endGroup();
}
