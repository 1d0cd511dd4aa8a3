#pragma once
// The label pane: an entry for each label, then for each user function, each taking as many
// lines as its text holds. A new list of entries changes only the entries that differ, and only
// so much text at a time: the rest follows while the window serves events, so a thousand long
// values neither hold up the window nor are laid out again when one of them changes.

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>
#include <string>
#include <vector>

class QTextEdit;

class LabelPane : public QObject {
public:
    struct Entry {
        bool function = false; // functions follow the labels
        std::string key;       // orders the entries of a kind: a label's name, a function's key
        QString head;          // a label's "name = "
        QString text;          // a label's shown value, or a function's text
    };

    // noRoom runs when memory runs out in a step that follows the first.
    LabelPane(QTextEdit* pane, std::function<void()> noRoom);

    // Shows the entries, given in order, on a page of the given background colour.
    void show(std::vector<Entry> entries, const QString& background);

private:
    struct Shown {
        Entry entry;
        int lines; // in the pane
    };
    QTextEdit* pane;
    QString background;
    std::vector<Entry> wanted;
    std::vector<Shown> shown;
    QTimer rest; // the next step, while entries differ
    std::function<void()> noRoom;

    void step();
    void stepOn();
    void clear();
    void replaceLines(int line, int oldLines, const QString& text, int newLines, bool more);
};
