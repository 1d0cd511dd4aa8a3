#include "OptionsDlg.h"

#include "SyntaxHighlighter.h"

#include <QAbstractButton>
#include <QPushButton>

#include <iterator>

namespace {

// Colour words in HighlighterSettings order: operators, functions, strings, labels, then the
// eight number segments.
QRgb& colourWord(HighlighterSettings& s, int word)
{
    switch (word) {
    case 0: return s.operators;
    case 1: return s.functions;
    case 2: return s.strings;
    case 3: return s.labels;
    default: return s.numbers[word - 4];
    }
}

struct ColourGroup {
    const char* text;
    int word;
};

// The combo box row is the table row.
constexpr ColourGroup ColourGroupTable[] = {
    {"Functions", 1},
    {"Operators", 0},
    {"Labels", 3},
    {"Strings", 2},
    {"Numbers 1. segment", 4},
    {"Numbers 2. segment", 5},
    {"Numbers 3. segment", 6},
    {"Numbers 4. segment", 7},
    {"Numbers 5. segment", 8},
    {"Numbers 6. segment", 9},
    {"Numbers 7. segment", 10},
    {"Numbers 8. segment", 11},
};
static_assert(std::size(ColourGroupTable) == 12, "one row per colour word");

constexpr char previewSample[] =
    "1234567890.1234567890 + 0xabcdef01 * 0b11111100110010101111110011001010 / 0o12345670\n"
    "function(label1, label2) = sin(label1)**2 + cos(label2)**2\n"
    "stringlabel = \"this is a string\"";

} // namespace

OptionsDlg::OptionsDlg(QWidget* parent) : QDialog(parent, Qt::WindowFlags())
{
    setupUi(this);
    // The General tab's layouts measured the check box before its text was set and measure
    // again only when the tab is shown: the dialog would open too narrow for the text and widen
    // then. Measured now, the dialog opens as wide as either tab needs.
    tab_1->layout()->activate();
    // Restore Defaults comes first in the focus chain, where Space would undo every setting
    // the moment the dialog opens: the focus starts on the first field instead. Nor does it
    // take Return as an auto-default button would; Return confirms through Ok.
    spinBoxDec->setFocus(Qt::OtherFocusReason);
    buttonBox->button(QDialogButtonBox::Ok)->setDefault(true);
    buttonBox->button(QDialogButtonBox::RestoreDefaults)->setAutoDefault(false);
    preview = new SyntaxHighlighter(outputWin->document());
    connectControls();
    for (const ColourGroup& group : ColourGroupTable)
        comboBoxColors->addItem(QString::fromLatin1(group.text));
    comboBoxColors->setCurrentIndex(0);
    refreshControls();
}

OptionsDlg::~OptionsDlg() = default;

// Every control acts on the preview at once.
void OptionsDlg::connectControls()
{
    connect(spinBoxDec, &QSpinBox::valueChanged, preview, &SyntaxHighlighter::on_sameDigitsDec_changed);
    connect(spinBoxHex, &QSpinBox::valueChanged, preview, &SyntaxHighlighter::on_sameDigitsHex_changed);
    connect(spinBoxBin, &QSpinBox::valueChanged, preview, &SyntaxHighlighter::on_sameDigitsBin_changed);
    connect(spinBoxOct, &QSpinBox::valueChanged, preview, &SyntaxHighlighter::on_sameDigitsOct_changed);
    for (QSpinBox* channel : {spinBoxRed, spinBoxGreen, spinBoxBlue})
        connect(channel, &QSpinBox::valueChanged, this, &OptionsDlg::colorChanged);
}

void OptionsDlg::setFontSize(int pointSize)
{
    QFont previewFont = font();
    previewFont.setPointSize(pointSize);
    outputWin->setFont(previewFont);
}

void OptionsDlg::setSettings(const HighlighterSettings& s)
{
    preview->setSettings(s);
    refreshControls();
}

void OptionsDlg::refreshControls()
{
    // A size outside 1 to 32 shows clamped; a value that changes reaches the preview by its spin box.
    spinBoxDec->setValue(preview->settings.sameDigitsDec);
    spinBoxHex->setValue(preview->settings.sameDigitsHex);
    spinBoxBin->setValue(preview->settings.sameDigitsBin);
    spinBoxOct->setValue(preview->settings.sameDigitsOct);
    outputWin->setPlainText(QString::fromLatin1(previewSample));
    on_comboBoxColors_currentIndexChanged(comboBoxColors->currentIndex());
}

void OptionsDlg::on_buttonBox_clicked(QAbstractButton* button)
{
    if (buttonBox->buttonRole(button) != QDialogButtonBox::ResetRole)
        return; // Ok and Cancel end the dialog through accepted and rejected
    if (tabWidget->currentIndex() == 0) {
        checkBoxTrayIcon->setChecked(false);
    } else {
        preview->setDefaults();
        refreshControls();
    }
}

// Shows the selected group's colour. Each spin box that moves writes the boxes' colour into this
// group, so after the third the group holds its own colour again, made opaque.
void OptionsDlg::on_comboBoxColors_currentIndexChanged(int index)
{
    if (index < 0 || index >= int(std::size(ColourGroupTable)))
        return;
    const QRgb colour = colourWord(preview->settings, ColourGroupTable[index].word);
    spinBoxRed->setValue(qRed(colour));
    spinBoxGreen->setValue(qGreen(colour));
    spinBoxBlue->setValue(qBlue(colour));
}

void OptionsDlg::colorChanged()
{
    const int row = comboBoxColors->currentIndex();
    if (row < 0 || row >= int(std::size(ColourGroupTable)))
        return;
    HighlighterSettings s = preview->settings;
    colourWord(s, ColourGroupTable[row].word) = qRgba(spinBoxRed->value(), spinBoxGreen->value(), spinBoxBlue->value(), 255);
    preview->setSettings(s);
}
