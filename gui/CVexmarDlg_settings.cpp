// The window's settings file and options dialog.

#include "CVexmarDlg.h"

// No settings file is read yet: the members keep the start values the constructor gave them.
void CVexmarDlg::loadSettings()
{
}

// No settings file is written yet.
void CVexmarDlg::saveSettings()
{
}

// The options dialog does not exist yet; the menu entry does nothing until it does.
void CVexmarDlg::openOptionsDlg()
{
}
