#pragma once
// The options dialog: the tray icon, digit-group sizes and highlighting colours, with a live
// preview. It changes nothing outside itself; the main window takes over what an accepted run
// leaves in the preview.

#include "ui_OptionsDlg.h"

#include <QDialog>

class QAbstractButton;
class SyntaxHighlighter;
struct HighlighterSettings;

class OptionsDlg : public QDialog, public Ui::OptionsDlg {
    Q_OBJECT

public:
    SyntaxHighlighter* preview = nullptr; // owned by the document of outputWin

    explicit OptionsDlg(QWidget* parent = nullptr);
    ~OptionsDlg() override;

    void setFontSize(int pointSize);
    void setSettings(const HighlighterSettings& s);

private slots:
    void on_buttonBox_clicked(QAbstractButton* button);
    void on_comboBoxColors_currentIndexChanged(int index);
    void colorChanged();

private:
    void connectControls();
    void refreshControls();
};
