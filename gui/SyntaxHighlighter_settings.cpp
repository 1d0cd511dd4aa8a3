// The highlighter's part of the settings file.

#include "SyntaxHighlighter.h"

#include <QSettings>

// The settings file is not read yet: the highlighter keeps the values it holds.
void SyntaxHighlighter::readSettings(QSettings& store)
{
    Q_UNUSED(store);
    setSettings(settings);
}

// The settings file is not written yet.
void SyntaxHighlighter::writeSettings(QSettings& store) const
{
    Q_UNUSED(store);
}
