// The window's settings file and options dialog.

#include "CVexmarDlg.h"

#include "OptionsDlg.h"
#include "SyntaxHighlighter.h"

#include <QSettings>

#include <iostream>
#include <memory>

// Only stores what it reads; initUi applies it, and applyFontSize clamps the font size.
void CVexmarDlg::loadSettings()
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                    QCoreApplication::applicationName());
    store.beginGroup(QStringLiteral("MainWindow"));
    // A rectangle that is malformed or empty would leave a tiny window in a corner of the screen.
    const QRect stored = store.value(QStringLiteral("geometry"), windowGeometry).toRect();
    if (!stored.isEmpty())
        windowGeometry = stored;
    fontSize = store.value(QStringLiteral("fontsize"), fontSize).toInt();
    isPinned = store.value(QStringLiteral("isPinned"), isPinned).toBool();
    isExpanded = store.value(QStringLiteral("isExpanded"), isExpanded).toBool();
    if (trayIcon)
        trayIcon->setVisible(store.value(QStringLiteral("hasTrayIcon"), false).toBool());
    store.endGroup();

    store.beginGroup(QStringLiteral("SyntaxHighlighter"));
    inputHighlighter->readSettings(store);
    outputHighlighter->readSettings(store);
    baseHighlighter->readSettings(store);
    store.endGroup();
}

// Called only for an accepted close.
void CVexmarDlg::saveSettings()
{
    QSettings store(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                    QCoreApplication::applicationName());
    store.setValue(QStringLiteral("configVersion"), 1);
    store.beginGroup(QStringLiteral("MainWindow"));
    store.setValue(QStringLiteral("geometry"), geometry());
    store.setValue(QStringLiteral("fontsize"), fontSize);
    store.setValue(QStringLiteral("isPinned"), isPinned);
    store.setValue(QStringLiteral("isExpanded"), isExpanded || panelMadeWay);
    store.setValue(QStringLiteral("hasTrayIcon"), trayIcon && trayIcon->isVisible());
    store.endGroup();

    store.beginGroup(QStringLiteral("SyntaxHighlighter"));
    outputHighlighter->writeSettings(store);
    store.endGroup();

    // Otherwise the run's changes would be lost without a word.
    store.sync();
    if (store.status() == QSettings::AccessError)
        std::cerr << "Vexmar: the settings could not be written to "
                  << store.fileName().toLocal8Bit().constData() << std::endl;
}

// Tray visibility and highlighting reach the settings file only at the next accepted close.
void CVexmarDlg::openOptionsDlg()
{
    const auto dlg = std::make_unique<OptionsDlg>(this);
    if (trayIcon)
        dlg->checkBoxTrayIcon->setChecked(trayIcon->isVisible());
    else
        dlg->checkBoxTrayIcon->setEnabled(false);
    dlg->setFontSize(fontSize);
    dlg->setSettings(outputHighlighter->settings);
    if (dlg->exec() != QDialog::Accepted)
        return;
    if (trayIcon)
        trayIcon->setVisible(dlg->checkBoxTrayIcon->checkState() != Qt::Unchecked);
    const HighlighterSettings chosen = dlg->preview->settings;
    outputHighlighter->setSettings(chosen);
    inputHighlighter->setSettings(chosen);
    baseHighlighter->setSettings(chosen);
}
