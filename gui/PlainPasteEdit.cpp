#include "PlainPasteEdit.h"

#include <QMimeData>
#include <QTextDocument>

namespace {

const QString markdownType = QStringLiteral("text/markdown");

// The source's plain text, else the text of its rich form, with nothing of the form's format.
QString plainTextOf(const QMimeData* source)
{
    const QString text = source->text();
    if (!text.isEmpty())
        return text;
    QTextDocument rich;
    if (source->hasHtml())
        rich.setHtml(source->html());
    else if (source->hasFormat(markdownType))
        rich.setMarkdown(QString::fromUtf8(source->data(markdownType)));
    return rich.toPlainText();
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
    const QString text = plainTextOf(source);
    if (text.isEmpty())
        return;
    QMimeData plain;
    plain.setText(text);
    QTextEdit::insertFromMimeData(&plain);
}
