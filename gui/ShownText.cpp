#include "ShownText.h"

#include <QLocale>

namespace {

QString marker(qsizetype length)
{
    QLocale grouped = QLocale::c();
    grouped.setNumberOptions(QLocale::DefaultNumberOptions);
    return QStringLiteral("\u2026 (%1 characters)").arg(grouped.toString(qlonglong(length)));
}

} // namespace

QString shownText(const QString& text)
{
    if (text.size() <= shownLength)
        return text;
    // Never half of a surrogate pair.
    const qsizetype cut = text[shownLength - 1].isHighSurrogate() ? shownLength - 1 : shownLength;
    return text.left(cut) + marker(text.size());
}

QString shownText(std::string_view latin1)
{
    if (qsizetype(latin1.size()) <= shownLength)
        return QString::fromLatin1(latin1);
    return QString::fromLatin1(latin1.data(), shownLength) + marker(qsizetype(latin1.size()));
}
