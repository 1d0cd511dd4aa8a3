#pragma once
// A text edit that takes in only the plain text of what is pasted or dropped into it.

#include <QTextEdit>

class PlainPasteEdit : public QTextEdit {
    Q_OBJECT

public:
    using QTextEdit::QTextEdit;

protected:
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;
};
