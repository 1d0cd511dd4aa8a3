/*
 * Builds what the panes show of a text: its first shownLength characters, followed by a marker
 * giving the full length, or "more than" countedLength once the count passes it. ShownValueTexts
 * caches a value's shown text under the address of its shared part. find() reuses an entry only
 * while the value's did and the number format still match. dropUnused() forgets entries that were
 * not asked for since its last call.
 */
#include "ShownText.h"

#include <QLocale>

#include <algorithm>

QString groupedNumber(qsizetype number)
{
    // The C locale leaves out group separators by default; resetting the options puts them in, so
    // 1234567 gives "1,234,567" in every locale.
    QLocale locale = QLocale::c();
    locale.setNumberOptions(QLocale::DefaultNumberOptions);
    return locale.toString(qlonglong(number));
}

QString cutMarker(qsizetype length)
{
    return QStringLiteral("\u2026 (%1 characters)").arg(groupedNumber(length));
}

QString moreMarker(qsizetype counted)
{
    return QStringLiteral("\u2026 (more than %1 characters)").arg(groupedNumber(counted));
}

QString shownText(const QString& text)
{
    if (text.size() <= shownLength)
        return text;
    // Never half of a surrogate pair.
    const qsizetype cut = text[shownLength - 1].isHighSurrogate() ? shownLength - 1 : shownLength;
    // The marker states the full size, not the size that is shown.
    return text.left(cut) + cutMarker(text.size());
}

QString shownText(const Vexmar::DataObject& value)
{
    Vexmar::ValueText text(value, 1);
    std::string shown;
    text.take(shown, size_t(shownLength));
    qsizetype length = qsizetype(shown.size());
    std::string counted;
    // The count stops one character past countedLength, read in chunks of at most 65,536. After
    // 20,000 shown characters, the first chunk asks for min(980,001, 65,536).
    while (length <= countedLength) {
        counted.clear();
        text.take(counted, size_t(std::min<qsizetype>(countedLength + 1 - length, 1 << 16)));
        if (counted.empty())
            break;
        length += qsizetype(counted.size());
    }
    QString result = QString::fromLatin1(shown);
    if (length > countedLength)
        result += moreMarker(countedLength);
    else if (length > shownLength)
        result += cutMarker(length);
    return result;
}

QString ShownValueTexts::text(const Vexmar::DataObject& value)
{
    if (const Entry* known = find(value))
        return known->shown;
    const QString shown = shownText(value);
    add(value, shown);
    return shown;
}

void ShownValueTexts::add(const Vexmar::DataObject& value, const QString& shown)
{
    // Numbers and empty values are not cached; the key is the address of the shared part.
    if (value.hasCompound())
        entries[value.compound] = {value, Vexmar::DataObject::format_number, shown, true};
}

void ShownValueTexts::dropUnused()
{
    // Entries not marked by find() since the last call go, and the rest are unmarked for the next
    // round.
    std::erase_if(entries, [](const auto& entry) { return !entry.second.used; });
    for (auto& entry : entries)
        entry.second.used = false;
}

// Marks the entry used. Numbers and empty values have no part to share and are cheap to write
// anew; a new number format changes the text of a list of numbers.
const ShownValueTexts::Entry* ShownValueTexts::find(const Vexmar::DataObject& value)
{
    if (!value.hasCompound())
        return nullptr;
    const auto it = entries.find(value.compound);
    if (it == entries.end())
        return nullptr;
    Entry& e = it->second;
    // A different did, or a number format that has changed since the entry was made, means the
    // cached text no longer fits.
    if (e.value.did != value.did || e.numberFormat != Vexmar::DataObject::format_number)
        return nullptr;
    e.used = true;
    return &e;
}
