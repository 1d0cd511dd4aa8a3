#include "PlainPasteEdit.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QTextDocument>

#include <new>

namespace {

const QString markdownType = QStringLiteral("text/markdown");

// The source's plain text, else the text of its rich form, with nothing of the form's format.
// Markdown is plain text already: read as markup, the stars of 2*3*4 would be emphasis.
QString plainTextOf(const QMimeData* source)
{
    const QString text = source->text();
    if (!text.isEmpty())
        return text;
    if (source->hasHtml()) {
        QTextDocument rich;
        rich.setHtml(source->html());
        return rich.toPlainText();
    }
    return QString::fromUtf8(source->data(markdownType));
}

// Line ends are white space in the language, so pasted lines mean the same in the one line,
// where the user sees all of them.
QString oneLine(QString text)
{
    static const QRegularExpression lineEnd(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return text.replace(lineEnd, QStringLiteral(" "));
}

} // namespace

// Called at every move of a drag, so the rich form is read only when dropped.
bool PlainPasteEdit::canInsertFromMimeData(const QMimeData* source) const
{
    return !source->text().isEmpty() || source->hasHtml() || source->hasFormat(markdownType);
}

// Qt would insert a markdown form offered first with its headings and bold, and nothing of a
// source that offers HTML alone.
void PlainPasteEdit::insertFromMimeData(const QMimeData* source)
{
    QString text;
    try {
        text = oneLine(plainTextOf(source));
    } catch (const std::bad_alloc&) {
        return; // a paste too big for the memory left pastes nothing, and the program goes on
    }
    if (text.isEmpty())
        return;
    QMimeData plain;
    plain.setText(text);
    QTextEdit::insertFromMimeData(&plain);
}
