// The options dialog on its own (controls, live preview, Restore Defaults, mnemonics) and as
// the main window runs it (Ok versus Cancel).

#include "GuiTestHelpers.h"
#include "OptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextLayout>

#include <climits>

namespace {

// This is wordsOf applied to distinctSettings() with its default arguments. It gives the group
// sizes (decimal, hex, binary, octal), then four colours, then eight number-segment colours, with
// '|' between the sections. No two colours are the same, so recolouring the wrong group shows in
// the character codes.
const QString distinctWords = QStringLiteral("3 4 4 2|ff0000a0 ff0000b0 ff0000c0 ff0000d0|"
                                             "ff000001 ff000002 ff000003 ff000004 ff000005 ff000006 ff000007 ff000008");
// The words that Restore Defaults yields and that a fresh window's highlighters hold.
const QString defaultWords = QStringLiteral("3 4 4 2|ffff0000 ffff0000 ff006400 ffa9a9a9|"
                                            "ff000000 ff0000ff ff000000 ff0000ff ff000000 ff008000 ff000000 ff008000");

// The code of every character of one line of a pane.
QString lineCodes(const QTextEdit* pane, int line)
{
    // Lines are counted from 0, so 0 is the sample's first line.
    return blockCodes(pane->document()->findBlockByNumber(line));
}

// Finds a child by object name. A missing child ends the whole run through qFatal with the name,
// instead of handing back a null pointer that would crash later without a message.
template <class T>
T* childOf(QObject* parent, const char* name)
{
    T* found = parent->findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no child %s", name);
    return found;
}

QSpinBox* spinBox(QObject* dlg, const char* name) { return childOf<QSpinBox>(dlg, name); }

QList<int> spinValues(QObject* dlg, std::initializer_list<const char*> names)
{
    QList<int> values;
    for (const char* name : names)
        values << spinBox(dlg, name)->value();
    return values;
}

// The order of these spin boxes matches the first section of the words, so a row's sizes compare
// directly with it.
QList<int> groupSizes(QObject* dlg) { return spinValues(dlg, {"spinBoxDec", "spinBoxHex", "spinBoxBin", "spinBoxOct"}); }
QList<int> rgb(QObject* dlg) { return spinValues(dlg, {"spinBoxRed", "spinBoxGreen", "spinBoxBlue"}); }

// Clicks the button of the given standard role in the box, as a user would.
void clickButton(QDialogButtonBox* box, QDialogButtonBox::StandardButton which)
{
    QTest::mouseClick(box->button(which), Qt::LeftButton);
}

// The sample lines as the distinct colours show them with the default group sizes.
const QString line1Codes = QStringLiteral("433322211111112223334_o_1122221111_o_"
                                          "1188887777666655554444333322221111_o_1144332211");
const QString line2Codes = QStringLiteral("ffffffffollllllo_llllllo_o_fffollllllooo1_o_fffollllllooo1");
const QString line3Codes = QStringLiteral("llllllllllllo_ssssssssssssssssss");

} // namespace

class TestOptionsDlg : public QObject {
    Q_OBJECT

private slots:
    void initialState_data();
    void initialState();
    void widthHoldsAcrossTabs();
    void groupSizeRegroupsPreview_data();
    void groupSizeRegroupsPreview();
    void colourTouchesSelectedGroupOnly();
    void restoreDefaults_data();
    void restoreDefaults();
    void mnemonics_data();
    void mnemonics();
    void runFromMainWindow_data();
    void runFromMainWindow();
    void returnConfirms_data();
    void returnConfirms();
    void opensOnFirstField();
};

// The given sizes pass through setSettings, and the spin boxes show them clamped to 1 through 32.
// For example, -3 shows as 1 and INT_MAX as 32.
void TestOptionsDlg::initialState_data()
{
    QTest::addColumn<QList<int>>("given");
    QTest::addColumn<QList<int>>("shown");

    QTest::newRow("in range") << QList<int>{5, 6, 7, 32} << QList<int>{5, 6, 7, 32};
    QTest::newRow("1, the spin boxes' own start") << QList<int>{1, 1, 1, 1} << QList<int>{1, 1, 1, 1};
    QTest::newRow("out of range, clamped") << QList<int>{0, 40, -3, INT_MAX} << QList<int>{1, 32, 1, 32};
    QTest::newRow("extremes") << QList<int>{INT_MIN, 33, 0, -1} << QList<int>{1, 32, 1, 1};
}

void TestOptionsDlg::initialState()
{
    QFETCH(QList<int>, given);
    QFETCH(QList<int>, shown);
    OptionsDlg dlg;
    // The font size is set before the settings, and the preview pane must come up at 14 points.
    dlg.setFontSize(14);
    dlg.setSettings(distinctSettings(given[0], given[1], given[2], given[3]));

    QCOMPARE(dlg.windowTitle(), QStringLiteral("Options"));
    QVERIFY(!dlg.windowIcon().isNull());
    QCOMPARE(dlg.size(), QSize(485, 421));
    auto* tabs = childOf<QTabWidget>(&dlg, "tabWidget");
    // The dialog opens on index 1, the Syntax Highlighting tab.
    QCOMPARE(tabs->currentIndex(), 1);
    QCOMPARE(tabs->tabText(0), QStringLiteral("General"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Syntax Highlighting"));
    QCOMPARE(childOf<QCheckBox>(&dlg, "checkBoxTrayIcon")->text(),
             QStringLiteral("Show tray icon in notification area and hide main window when clicked"));
    QCOMPARE(childOf<QDialogButtonBox>(&dlg, "buttonBox")->standardButtons(),
             QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::RestoreDefaults);

    auto* combo = childOf<QComboBox>(&dlg, "comboBoxColors");
    QStringList groups;
    for (int i = 0; i < combo->count(); ++i)
        groups << combo->itemText(i);
    QCOMPARE(groups, (QStringList{"Functions", "Operators", "Labels", "Strings", "Numbers 1. segment",
                                  "Numbers 2. segment", "Numbers 3. segment", "Numbers 4. segment",
                                  "Numbers 5. segment", "Numbers 6. segment", "Numbers 7. segment",
                                  "Numbers 8. segment"}));
    QCOMPARE(combo->currentIndex(), 0);
    QCOMPARE(rgb(&dlg), (QList<int>{0, 0, 0xB0})); // the functions colour

    // The preview takes the shown sizes, so Ok hands back what the dialog showed.
    QCOMPARE(groupSizes(&dlg), shown);
    const HighlighterSettings& s = dlg.preview->settings;
    QCOMPARE((QList<int>{s.sameDigitsDec, s.sameDigitsHex, s.sameDigitsBin, s.sameDigitsOct}), shown);
    // From the second section on, the colours pass through untouched. The sizes are checked on
    // their own above, because the rows clamp them.
    QCOMPARE(wordsOf(s).section(QLatin1Char('|'), 1), distinctWords.section(QLatin1Char('|'), 1));

    auto* pane = childOf<QTextEdit>(&dlg, "outputWin");
    QVERIFY(pane->isReadOnly());
    QVERIFY(!pane->isUndoRedoEnabled());
    QCOMPARE(pane->font().pointSize(), 14);
    QCOMPARE(pane->toPlainText(),
             QStringLiteral("1234567890.1234567890 + 0xabcdef01 * 0b11111100110010101111110011001010 / 0o12345670\n"
                            "function(label1, label2) = sin(label1)**2 + cos(label2)**2\n"
                            "stringlabel = \"this is a string\""));
    QCOMPARE(lineCodes(pane, 1), line2Codes);
    QCOMPARE(lineCodes(pane, 2), line3Codes);
}

// The dialog opens as wide as its widest tab needs, so showing the other tab moves nothing.
void TestOptionsDlg::widthHoldsAcrossTabs()
{
    OptionsDlg dlg;
    dlg.show();
    QApplication::processEvents();
    const QSize opened = dlg.size();
    auto* tabs = childOf<QTabWidget>(&dlg, "tabWidget");
    auto* tray = childOf<QCheckBox>(&dlg, "checkBoxTrayIcon");
    // Going back to tab 0 as well checks that a return trip moves nothing either.
    for (int tab : {0, 1, 0}) {
        tabs->setCurrentIndex(tab);
        QApplication::processEvents();
        QCOMPARE(dlg.size(), opened);
    }
    QVERIFY(tray->width() >= tray->sizeHint().width()); // the whole text shows
}

// Each row changes one spin box. Only the first sample line is regrouped, in the base that box
// governs.
void TestOptionsDlg::groupSizeRegroupsPreview_data()
{
    QTest::addColumn<QString>("spinBoxName");
    QTest::addColumn<int>("value");
    QTest::addColumn<QString>("line1");

    QTest::newRow("dec 4") << "spinBoxDec" << 4
                           << "332222111111111222233_o_1122221111_o_1188887777666655554444333322221111_o_1144332211";
    QTest::newRow("hex 3") << "spinBoxHex" << 3
                           << "433322211111112223334_o_1133222111_o_1188887777666655554444333322221111_o_1144332211";
    QTest::newRow("bin 8") << "spinBoxBin" << 8
                           << "433322211111112223334_o_1122221111_o_1144444444333333332222222211111111_o_1144332211";
    QTest::newRow("oct 32") << "spinBoxOct" << 32
                            << "433322211111112223334_o_1122221111_o_1188887777666655554444333322221111_o_1111111111";
}

void TestOptionsDlg::groupSizeRegroupsPreview()
{
    QFETCH(QString, spinBoxName);
    QFETCH(int, value);
    QFETCH(QString, line1);
    OptionsDlg dlg;
    dlg.setSettings(distinctSettings());
    auto* pane = childOf<QTextEdit>(&dlg, "outputWin");
    QCOMPARE(lineCodes(pane, 0), line1Codes);

    // The temporary byte array lives until the end of the full expression, so the name pointer
    // stays valid during the lookup.
    spinBox(&dlg, spinBoxName.toLatin1().constData())->setValue(value);
    QCOMPARE(lineCodes(pane, 0), line1);
    // The second line holds no numbers of those bases, and it must stay as it was.
    QCOMPARE(lineCodes(pane, 1), line2Codes);
}

void TestOptionsDlg::colourTouchesSelectedGroupOnly()
{
    OptionsDlg dlg;
    dlg.setSettings(distinctSettings());
    auto* combo = childOf<QComboBox>(&dlg, "comboBoxColors");
    auto* pane = childOf<QTextEdit>(&dlg, "outputWin");

    // Selecting shows the group's colour and changes none.
    const struct {
        int row;
        QList<int> shown;
    } groups[] = {{2, {0, 0, 0xD0}}, {5, {0, 0, 2}}, {1, {0, 0, 0xA0}}, {2, {0, 0, 0xD0}}};
    for (const auto& g : groups) {
        combo->setCurrentIndex(g.row);
        QCOMPARE(rgb(&dlg), g.shown);
        QCOMPARE(wordsOf(dlg.preview->settings), distinctWords);
    }

    // Labels selected: each moved channel recolours the labels and nothing else.
    spinBox(&dlg, "spinBoxRed")->setValue(200);
    spinBox(&dlg, "spinBoxBlue")->setValue(7);
    QCOMPARE(wordsOf(dlg.preview->settings),
             QStringLiteral("3 4 4 2|ff0000a0 ff0000b0 ff0000c0 ffc80007|"
                            "ff000001 ff000002 ff000003 ff000004 ff000005 ff000006 ff000007 ff000008"));
    QCOMPARE(lineCodes(pane, 1), QStringLiteral("ffffffffo??????o_??????o_o_fffo??????ooo1_o_fffo??????ooo1"));
    QCOMPARE(lineCodes(pane, 0), line1Codes);

    // Moving away and back shows the new colour, still changing nothing.
    combo->setCurrentIndex(4);
    // Index 4, the first number segment, shows blue 1, from ff000001.
    QCOMPARE(rgb(&dlg), (QList<int>{0, 0, 1}));
    combo->setCurrentIndex(2);
    QCOMPARE(rgb(&dlg), (QList<int>{200, 0, 7}));
    QCOMPARE(dlg.preview->settings.labels, 0xFFC80007u);
    QCOMPARE(dlg.preview->settings.numbers[0], 0xFF000001u);
}

// Restore Defaults resets only the tab that is shown. On General it clears the tray box, even when
// disabled, and leaves the colours alone. On Syntax Highlighting it restores the words and sizes
// and leaves the tray box checked.
void TestOptionsDlg::restoreDefaults_data()
{
    QTest::addColumn<int>("tab");
    QTest::addColumn<bool>("trayEnabled");
    QTest::addColumn<bool>("checkedAfter");
    QTest::addColumn<QString>("wordsAfter");
    QTest::addColumn<QList<int>>("sizesAfter");
    QTest::addColumn<QList<int>>("rgbAfter");

    const QString custom = QStringLiteral("5 6 7 8|ff0000a0 ff0000b0 ff0000c0 ff0000d0|"
                                          "ff000001 ff000002 ff000003 ff000004 ff000005 ff000006 ff000007 ff000008");
    QTest::newRow("General: clears the check box only") << 0 << true << false << custom << QList<int>{5, 6, 7, 8}
                                                        << QList<int>{0, 0, 0xD0};
    QTest::newRow("General: clears a disabled check box too") << 0 << false << false << custom
                                                              << QList<int>{5, 6, 7, 8} << QList<int>{0, 0, 0xD0};
    // The shown RGB of 169 per channel is the default labels word ffa9a9a9, because Labels stays
    // selected.
    QTest::newRow("Syntax Highlighting: highlighting only") << 1 << true << true << defaultWords
                                                            << QList<int>{3, 4, 4, 2} << QList<int>{169, 169, 169};
}

void TestOptionsDlg::restoreDefaults()
{
    QFETCH(int, tab);
    QFETCH(bool, trayEnabled);
    QFETCH(bool, checkedAfter);
    QFETCH(QString, wordsAfter);
    QFETCH(QList<int>, sizesAfter);
    QFETCH(QList<int>, rgbAfter);
    OptionsDlg dlg;
    dlg.setSettings(distinctSettings(5, 6, 7, 8));
    auto* tray = childOf<QCheckBox>(&dlg, "checkBoxTrayIcon");
    tray->setChecked(true);
    tray->setEnabled(trayEnabled);
    childOf<QComboBox>(&dlg, "comboBoxColors")->setCurrentIndex(2); // labels
    childOf<QTabWidget>(&dlg, "tabWidget")->setCurrentIndex(tab);
    dlg.show();

    clickButton(childOf<QDialogButtonBox>(&dlg, "buttonBox"), QDialogButtonBox::RestoreDefaults);

    // Restore Defaults does not close the dialog.
    QVERIFY(dlg.isVisible());
    QCOMPARE(tray->isChecked(), checkedAfter);
    QCOMPARE(wordsOf(dlg.preview->settings), wordsAfter);
    QCOMPARE(groupSizes(&dlg), sizesAfter);
    QCOMPARE(rgb(&dlg), rgbAfter);
}

void TestOptionsDlg::mnemonics_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("focused");

    // Each Alt+letter must move the focus to the field its label names.
    QTest::newRow("Alt+D") << int(Qt::Key_D) << "spinBoxDec";
    QTest::newRow("Alt+H") << int(Qt::Key_H) << "spinBoxHex";
    QTest::newRow("Alt+B") << int(Qt::Key_B) << "spinBoxBin";
    QTest::newRow("Alt+O") << int(Qt::Key_O) << "spinBoxOct";
    QTest::newRow("Alt+C") << int(Qt::Key_C) << "comboBoxColors";
    QTest::newRow("Alt+R") << int(Qt::Key_R) << "spinBoxRed";
    QTest::newRow("Alt+G") << int(Qt::Key_G) << "spinBoxGreen";
    QTest::newRow("Alt+L") << int(Qt::Key_L) << "spinBoxBlue";
}

void TestOptionsDlg::mnemonics()
{
    QFETCH(int, key);
    QFETCH(QString, focused);
    OptionsDlg dlg;
    dlg.show();
    dlg.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dlg));
    // The focus starts on the preview pane, so every row needs the mnemonic to move it.
    childOf<QTextEdit>(&dlg, "outputWin")->setFocus();

    QTest::keyClick(&dlg, Qt::Key(key), Qt::AltModifier);
    QVERIFY(QApplication::focusWidget());
    QCOMPARE(QApplication::focusWidget()->objectName(), focused);
    // The key must not have pressed a button that closes the dialog.
    QVERIFY(dlg.isVisible());
}

void TestOptionsDlg::runFromMainWindow_data()
{
    QTest::addColumn<bool>("withTray");
    QTest::addColumn<bool>("ok");

    QTest::newRow("tray, Ok") << true << true;
    QTest::newRow("tray, Cancel") << true << false;
    QTest::newRow("no tray, Ok") << false << true;
    QTest::newRow("no tray, Cancel") << false << false;
}

// The dialog starts from the window's state; only Ok hands its choices back, and neither
// writes the settings file: that happens at the close.
void TestOptionsDlg::runFromMainWindow()
{
    QFETCH(bool, withTray);
    QFETCH(bool, ok);
    SettingsLocation settings;
    // A ForceTrayIcon is made only for rows with a tray, and it is destroyed at the end of the
    // test.
    std::unique_ptr<ForceTrayIcon> forced(withTray ? new ForceTrayIcon : nullptr);
    Gui gui(settings);
    // This gives the output pane a number whose grouping shows which size the highlighter uses
    // after the dialog.
    gui.enter(QStringLiteral("1234567"));

    bool trayBoxEnabled = true;
    bool trayBoxChecked = true;
    int tabShown = -1;
    QList<int> sizesShown;
    int windowDecWhileOpen = 0;
    // The callback runs while the dialog is open. It records the state the dialog opened with,
    // edits a size and a colour, then presses Ok or Cancel.
    whenModalOpens([&](QWidget* w) {
        auto* dlg = qobject_cast<OptionsDlg*>(w);
        // QVERIFY inside the callback returns from the lambda only; the failure is still recorded
        // for the test.
        QVERIFY(dlg);
        auto* tray = childOf<QCheckBox>(dlg, "checkBoxTrayIcon");
        trayBoxEnabled = tray->isEnabled();
        trayBoxChecked = tray->isChecked();
        tabShown = childOf<QTabWidget>(dlg, "tabWidget")->currentIndex();
        sizesShown = groupSizes(dlg);
        if (withTray)
            tray->setChecked(true);
        spinBox(dlg, "spinBoxDec")->setValue(4);
        childOf<QComboBox>(dlg, "comboBoxColors")->setCurrentIndex(1); // operators
        spinBox(dlg, "spinBoxGreen")->setValue(0x80);
        // While the dialog is open, the window's highlighter still holds the old decimal size 3,
        // so the preview never touches the window.
        windowDecWhileOpen = highlighterOf(gui.outputWin)->settings.sameDigitsDec;
        clickButton(childOf<QDialogButtonBox>(dlg, "buttonBox"),
                    ok ? QDialogButtonBox::Ok : QDialogButtonBox::Cancel);
    });
    gui.action("optionsAction")->trigger();

    QCOMPARE(trayBoxEnabled, withTray);
    // The tray box opens unchecked even in tray rows, because the window starts with its icon
    // hidden.
    QVERIFY(!trayBoxChecked);
    QCOMPARE(tabShown, 1);
    QCOMPARE(sizesShown, (QList<int>{3, 4, 4, 2}));
    QCOMPARE(windowDecWhileOpen, 3);
    // No OptionsDlg child is left once the run is over.
    QVERIFY(gui.dlg->findChildren<OptionsDlg*>().isEmpty());

    // The decimal size becomes 4, and green 0x80 on Operators turns the first colour word from
    // ffff0000 into ffff8000.
    const QString chosen = QStringLiteral("4 4 4 2|ffff8000 ffff0000 ff006400 ffa9a9a9|"
                                          "ff000000 ff0000ff ff000000 ff0000ff ff000000 ff008000 ff000000 ff008000");
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        QCOMPARE(wordsOf(highlighterOf(pane)->settings), ok ? chosen : defaultWords);
    // The output pane is coloured again at once.
    const QTextBlock echo = gui.outputWin->document()->findBlockByNumber(0);
    QCOMPARE(echo.text(), QStringLiteral("1234567"));
    QList<int> groups;
    for (const QTextLayout::FormatRange& range : echo.layout()->formats())
        groups << range.length;
    // The seven digits are grouped from the right: by 4 they give 3 then 4, and by the default 3
    // they give 1, 3, 3.
    QCOMPARE(groups, (ok ? QList<int>{3, 4} : QList<int>{1, 3, 3}));
    if (withTray)
        QCOMPARE(gui.child<QSystemTrayIcon>("trayIcon")->isVisible(), ok);

    // Neither button writes the file, which appears only when the window closes.
    QVERIFY(!QFile::exists(settings.fileName()));
    QVERIFY(gui.dlg->close());
    QFile file(settings.fileName());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QVERIFY(lines.contains(ok ? "sameDigitsDec=4" : "sameDigitsDec=3"));
    // The file stores true only when Ok confirmed a checked tray box.
    QVERIFY(lines.contains(ok && withTray ? "hasTrayIcon=true" : "hasTrayIcon=false"));
}

void TestOptionsDlg::returnConfirms_data()
{
    QTest::addColumn<QString>("focused"); // empty: where the dialog puts the focus itself
    QTest::addColumn<int>("tab");

    QTest::newRow("as opened") << QString() << 1;
    QTest::newRow("as opened, General tab") << QString() << 0;
    QTest::newRow("Restore Defaults") << "Restore Defaults" << 1;
    QTest::newRow("Restore Defaults, General tab") << "Restore Defaults" << 0;
    QTest::newRow("a group size") << "spinBoxDec" << 1;
    QTest::newRow("a colour") << "spinBoxRed" << 1;
}

// Return confirms the dialog as it stands; it never restores the defaults, which a later Ok
// would save.
void TestOptionsDlg::returnConfirms()
{
    QFETCH(QString, focused);
    QFETCH(int, tab);
    SettingsLocation settings;
    ForceTrayIcon forced;
    Gui gui(settings);
    // The icon is shown first. A Return that restored the defaults on the General tab would clear
    // the tray box, and the later Ok would then hide the icon.
    gui.child<QSystemTrayIcon>("trayIcon")->show();
    // The highlighters are given sizes and words that are not the defaults, so any restore shows
    // up as a change.
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        highlighterOf(pane)->setSettings(distinctSettings(5, 6, 7, 8));
    // Restoring the defaults on the Syntax Highlighting tab would replace these words, which the
    // checks after the dialog would catch.
    const QString custom = wordsOf(distinctSettings(5, 6, 7, 8));

    bool closedByReturn = false;
    whenModalOpens([&](QWidget* w) {
        auto* dlg = qobject_cast<OptionsDlg*>(w);
        QVERIFY(dlg);
        childOf<QTabWidget>(dlg, "tabWidget")->setCurrentIndex(tab);
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        auto* box = childOf<QDialogButtonBox>(dlg, "buttonBox");
        if (focused == QStringLiteral("Restore Defaults"))
            box->button(QDialogButtonBox::RestoreDefaults)->setFocus();
        else if (!focused.isEmpty())
            spinBox(dlg, qPrintable(focused))->setFocus();
        QVERIFY(QApplication::focusWidget());
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        closedByReturn = !dlg->isVisible();
        if (!closedByReturn)
            clickButton(box, QDialogButtonBox::Ok); // what a user does next
    });
    gui.action("optionsAction")->trigger();

    QVERIFY(gui.child<QSystemTrayIcon>("trayIcon")->isVisible());
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        QCOMPARE(wordsOf(highlighterOf(pane)->settings), custom);
    // This is checked after the dialog has gone, outside the callback, so the assertion runs in
    // the test itself.
    QVERIFY(closedByReturn);
}

// The focus starts on the first field, where Space restores nothing; Restore Defaults acts only
// when chosen.
void TestOptionsDlg::opensOnFirstField()
{
    // Space on a spin box changes nothing, whereas the focus on Restore Defaults would press it.
    // The test shows both that the focus starts on the first field and that the words survive.
    Gui gui;
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        highlighterOf(pane)->setSettings(distinctSettings(5, 6, 7, 8));
    const QString custom = wordsOf(distinctSettings(5, 6, 7, 8));

    QString focusedAtOpen;
    QString afterSpace;
    whenModalOpens([&](QWidget* w) {
        auto* dlg = qobject_cast<OptionsDlg*>(w);
        QVERIFY(dlg);
        dlg->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(dlg));
        QVERIFY(QApplication::focusWidget());
        focusedAtOpen = QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        afterSpace = wordsOf(dlg->preview->settings);
        clickButton(childOf<QDialogButtonBox>(dlg, "buttonBox"), QDialogButtonBox::Ok);
    });
    gui.action("optionsAction")->trigger();

    QCOMPARE(focusedAtOpen, QStringLiteral("spinBoxDec"));
    // The preview still holds the custom words right after Space, before Ok.
    QCOMPARE(afterSpace, custom);
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        QCOMPARE(wordsOf(highlighterOf(pane)->settings), custom);
}

VEXMAR_GUI_TEST_MAIN(TestOptionsDlg)
#include "test_optionsdlg.moc"
