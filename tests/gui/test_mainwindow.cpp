// The main window's own controls: start-up state, zoom, panel, pin, menu, Escape, tray icon,
// Ctrl+Q, online help and About box.

#include "GuiTestHelpers.h"

#include <QClipboard>
#include <QHelpEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QPixmap>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QUrl>

#include <algorithm>

// Makes the windows of a test get a tray icon, whatever the platform offers.
struct ForcedTray {
    // Sets the class-wide flag for as long as the object lives, and the destructor clears it so
    // later tests in the same run start without it. It must be declared before the Gui, so the
    // window built after it sees the flag.
    ForcedTray() { CVexmarDlg::forceTrayIcon = true; }
    ~ForcedTray() { CVexmarDlg::forceTrayIcon = false; }
};

// Qt Test runs each private slot as one test; a slot named with the suffix _data fills a table
// whose rows the slot of the same name runs once each, reading the columns with QFETCH.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void resources_data();
    void resources();
    void startUpState();
    void applicationIconSizes();
    void outputPaneKeepsNoUndoHistory();
    void zoomLimits();
    void bothColumnsFit_data();
    void bothColumnsFit();
    void panelToggle();
    void panelReturnsWithRoom_data();
    void panelReturnsWithRoom();
    void zoomKeepsRows_data();
    void zoomKeepsRows();
    void pinFlags();
    void menuOpensAtButton_data();
    void menuOpensAtButton();
    void escape_data();
    void escape();
    void trayIcon_data();
    void trayIcon();
    void closeHidesTrayIcon();
    void copyLastResult();
    void copyHandedOverAsHeld();
    void helpMissing();
    void helpPresent_data();
    void helpPresent();
    void aboutText();
};

// Each row pairs a resource path with the size its image must load at. The application icon comes
// in six square sizes named by their width, the button images are 10 pixels square and the two
// shifter arrows 9.
void TestMainWindow::resources_data()
{
    QTest::addColumn<QString>("resource");
    QTest::addColumn<QSize>("size");
    // The size goes into both the path and the expected size; for example, 32 gives
    // ":/res/Vexmar32.png" and QSize(32, 32).
    for (int size : {16, 32, 48, 64, 128, 256})
        QTest::addRow("application %d", size) << QStringLiteral(":/res/Vexmar%1.png").arg(size) << QSize(size, size);
    for (const char* name : {"pinoff", "pinon", "zoomin", "zoomout", "menu", "help"})
        QTest::newRow(name) << QStringLiteral(":/res/%1.png").arg(QString::fromLatin1(name)) << QSize(10, 10);
    QTest::newRow("lshifter") << ":/res/lshifter.png" << QSize(9, 9);
    QTest::newRow("rshifter") << ":/res/rshifter.png" << QSize(9, 9);
}

// A path that is not registered loads a null pixmap, whose size matches none of the rows. A
// missing image therefore fails here as well as one of the wrong size.
void TestMainWindow::resources()
{
    QFETCH(QString, resource);
    QFETCH(QSize, size);
    Gui gui; // the window registers the compiled-in resources
    QCOMPARE(QPixmap(resource).size(), size);
}

// Checks the window as Gui builds it when no settings location is passed: its place and size,
// titles, child widgets by object name, tooltips and the panel's contents.
void TestMainWindow::startUpState()
{
    Gui gui;
    QVERIFY(gui.dlg->isVisible());
    QCOMPARE(gui.dlg->windowTitle(), QStringLiteral("Vexmar"));
    QCOMPARE(gui.dlg->geometry(), QRect(50, 50, 500, 250));
    QVERIFY(!gui.dlg->windowIcon().isNull());
    QCOMPARE(QCoreApplication::organizationName(), QStringLiteral("Vexmar"));
    QCOMPARE(QCoreApplication::applicationName(), QStringLiteral("Vexmar"));
    for (const char* name : {"outputWin", "inputWin", "labelWin", "baseWin"})
        QVERIFY2(gui.child<QTextEdit>(name), name);
    for (const char* name : {"pinBtn", "zoominBtn", "zoomoutBtn", "menuBtn", "shiftBtn", "calcBtn"})
        QVERIFY2(gui.button(name), name);
    QVERIFY(gui.outputWin->isReadOnly());
    QVERIFY(!gui.inputWin->isReadOnly());
    QVERIFY(gui.labelWin->isVisible() && gui.baseWin->isVisible() && gui.calcBtn->isVisible());
    QCOMPARE(gui.calcBtn->text(), QStringLiteral("Calculate"));
    QCOMPARE(gui.button("zoominBtn")->toolTip(), QStringLiteral("Enlarge font size"));
    QCOMPARE(gui.button("zoomoutBtn")->toolTip(), QStringLiteral("Reduce font size"));
    QCOMPARE(gui.button("shiftBtn")->toolTip(), QStringLiteral("Hide labels and number formats"));
    QCOMPARE(gui.button("pinBtn")->toolTip(), QStringLiteral("Switch to <i>always in foreground</i> mode"));
    QCOMPARE(gui.input(), QString());
    QCOMPARE(gui.labelWin->toPlainText(), QString());
    // The panel shows the value 0 on four lines, with the hex form padded to 8 digits and the
    // binary form to 32.
    QCOMPARE(gui.baseWin->toPlainText(), QStringLiteral("0\n0\n0x00000000\n0b00000000000000000000000000000000"));
    QCOMPARE(gui.baseWin->font().family(), QStringLiteral("Courier"));
    // The label pane, the base pane and the Calculate button share one width. Later tests take the
    // base pane's width as the width of the whole panel.
    QCOMPARE(gui.labelWin->width(), gui.baseWin->width());
    QCOMPARE(gui.calcBtn->width(), gui.baseWin->width());
    // Without ForcedTray the window makes no tray icon child at all, so the lookup returns null.
    QVERIFY2(!gui.child<QSystemTrayIcon>("trayIcon"), "the offscreen platform offers no tray");
}

// Menus, docks and trays pick the size they need instead of scaling 16 pixels up.
void TestMainWindow::applicationIconSizes()
{
    // Without the flag the window has no tray icon, and the second comparison below would have no
    // icon to read.
    ForcedTray forced;
    Gui gui;
    // The widths are sorted because only the set of sizes matters, not the order in which the icon
    // lists them.
    const auto widths = [](const QIcon& icon) {
        QList<int> result;
        for (const QSize& size : icon.availableSizes())
            result << size.width();
        std::sort(result.begin(), result.end());
        return result;
    };
    const QList<int> sizes{16, 32, 48, 64, 128, 256};
    QCOMPARE(widths(gui.dlg->windowIcon()), sizes);
    QCOMPARE(widths(gui.child<QSystemTrayIcon>("trayIcon")->icon()), sizes);
}

// The pane is read-only: a history would only grow with every line shown.
void TestMainWindow::outputPaneKeepsNoUndoHistory()
{
    Gui gui;
    // These inputs give a result, a string, a message and an error, so each kind of output line
    // has been added to the pane before the check.
    for (const char* input : {"1+1", "\"ab\"", "while(0; 1)", "1/"})
        gui.enter(QString::fromLatin1(input));
    QCOMPARE(gui.outputWin->document()->availableUndoSteps(), 0);
    QVERIFY(!gui.outputWin->isUndoRedoEnabled());
}

// The font has an upper limit of 18 points and a lower limit of 4, and each click moves it by one
// point. A click past a limit changes neither the font nor the window's geometry.
void TestMainWindow::zoomLimits()
{
    Gui gui;
    QWidget* central = gui.dlg->centralWidget();
    const int start = central->font().pointSize();
    const int startHeight = gui.inputWin->height();
    QTest::mouseClick(gui.button("zoominBtn"), Qt::LeftButton);
    QCOMPARE(central->font().pointSize(), start + 1);
    // Twenty further clicks are more than the distance from the start size to the cap, so the loop
    // always ends at 18.
    for (int i = 0; i < 20; ++i)
        QTest::mouseClick(gui.button("zoominBtn"), Qt::LeftButton);
    QCOMPARE(central->font().pointSize(), 18);
    QCOMPARE(gui.baseWin->font().pointSize(), 18);
    QCOMPARE(gui.inputWin->font().pointSize(), 18);
    QVERIFY(gui.inputWin->height() > startHeight);
    // The input pane has a fixed height, with minimum equal to maximum, so its growth comes from
    // the zoom setting that height.
    QCOMPARE(gui.inputWin->minimumHeight(), gui.inputWin->maximumHeight());
    // At a limit the window stays as it is, too.
    QRect atLimit = gui.dlg->geometry();
    QTest::mouseClick(gui.button("zoominBtn"), Qt::LeftButton);
    QCOMPARE(gui.dlg->geometry(), atLimit);
    while (central->font().pointSize() > 4)
        QTest::mouseClick(gui.button("zoomoutBtn"), Qt::LeftButton);
    atLimit = gui.dlg->geometry();
    for (int i = 0; i < 3; ++i)
        QTest::mouseClick(gui.button("zoomoutBtn"), Qt::LeftButton);
    QCOMPARE(gui.dlg->geometry(), atLimit);
    QCOMPARE(central->font().pointSize(), 4);
    QCOMPARE(gui.baseWin->font().pointSize(), 4);
    // One step up from the floor gives 5, which shows the floor does not stick.
    QTest::mouseClick(gui.button("zoominBtn"), Qt::LeftButton);
    QCOMPARE(central->font().pointSize(), 5);
    QCOMPARE(gui.labelWin->width(), gui.baseWin->width());
}

// Each row either writes a settings file that the window reads at start or zooms the running
// window. It then states whether the panel ends inside the window and whether the left column has
// room for 30 characters.
void TestMainWindow::bothColumnsFit_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<int>("zoomIn");
    QTest::addColumn<bool>("atRightEdge");
    QTest::addColumn<bool>("showPanel"); // the user asks for the panel at the end
    QTest::addColumn<bool>("panelShown");
    QTest::addColumn<bool>("usableColumn");

    // The screen is 800 pixels wide: at 18 pt both columns do not fit on it.
    for (int size : {4, 9, 12, 15})
        QTest::addRow("stored %d pt", size) << "fontsize=" + QByteArray::number(size) << 0 << false << false << true << true;
    // Stored at 18 points, the panel gives way for lack of room, though the settings do not hide
    // it.
    QTest::newRow("stored 18 pt") << QByteArray("fontsize=18") << 0 << false << false << false << true;
    QTest::newRow("stored 18 pt, panel hidden") << QByteArray("fontsize=18\nisExpanded=false") << 0 << false << false
                                                << false << true;
    // The stored width of 120 is narrower than the two columns need; the row expects both columns
    // and a usable left column all the same, so the window must come up wider than stored.
    QTest::newRow("stored narrower than the columns") << QByteArray("geometry=@Rect(50 50 120 250)") << 0 << false << false
                                                      << true << true;
    QTest::newRow("zoomed to 18 pt") << QByteArray() << 20 << false << false << false << true;
    // The window is moved so that its right edge lies on the screen's, where growing to the right
    // would leave the screen.
    QTest::newRow("zoomed to 18 pt at the screen's right edge") << QByteArray() << 20 << true << false << false << true;
    // After the zoom has hidden the panel, the user's click shows it again. It then takes room the
    // left column needs for 30 characters, while the window still has to stay on the screen.
    QTest::newRow("zoomed to 18 pt, then the panel asked for") << QByteArray() << 20 << false << true << true << false;
}

// Whatever the font size, the window stays on the screen, the left column keeps room for a
// line of 30 characters, and the right-hand panel, when shown, lies inside the window. Where
// the screen has no room for both, the panel gives way, unless the user asks for it.
void TestMainWindow::bothColumnsFit()
{
    QFETCH(QByteArray, stored);
    QFETCH(int, zoomIn);
    QFETCH(bool, atRightEdge);
    QFETCH(bool, showPanel);
    QFETCH(bool, panelShown);
    QFETCH(bool, usableColumn);
    SettingsLocation settings;
    // QSettings writes nothing at this stage, so the directory for the settings file is made here
    // before the file is written into it.
    QVERIFY(QDir().mkpath(QFileInfo(settings.fileName()).path()));
    // The row's keys go under the [MainWindow] group; an empty row leaves just the group header.
    writeFile(settings.fileName(), "[MainWindow]\n" + stored + "\n");
    Gui gui(settings);
    const QRect area = gui.dlg->screen()->availableGeometry();
    // Every row depends on a screen 800 pixels wide, so a different screen fails here rather than
    // in a confusing later check.
    QCOMPARE(area.width(), 800);
    if (atRightEdge)
        gui.dlg->setGeometry(QRect(area.right() - 499, 50, 500, 250));
    for (int i = 0; i < zoomIn; ++i)
        QTest::mouseClick(gui.button("zoominBtn"), Qt::LeftButton);
    if (showPanel)
        QTest::mouseClick(gui.button("shiftBtn"), Qt::LeftButton);
    QApplication::processEvents(); // the layout follows the new sizes

    QWidget* central = gui.dlg->centralWidget();
    // A widget counts as inside only if it is visible and its whole rectangle, mapped into the
    // central widget's coordinates, lies within that widget. A hidden panel widget therefore
    // yields false, which matches panelShown both ways.
    const auto inside = [central](const QWidget* w) {
        return w->isVisible() && central->rect().contains(QRect(w->mapTo(central, QPoint(0, 0)), w->size()));
    };
    for (const QTextEdit* w : {gui.outputWin, gui.inputWin})
        QVERIFY2(inside(w), qPrintable(w->objectName()));
    for (const QWidget* w : {static_cast<QWidget*>(gui.labelWin), static_cast<QWidget*>(gui.baseWin),
                             static_cast<QWidget*>(gui.calcBtn)})
        QVERIFY2(inside(w) == panelShown, qPrintable(w->objectName()));
    QCOMPARE(gui.button("shiftBtn")->toolTip(), panelShown ? QStringLiteral("Hide labels and number formats")
                                                           : QStringLiteral("Show labels and number formats"));
    QVERIFY(gui.outputWin->width() >= gui.outputWin->minimumSizeHint().width());
    // Room for 30 characters beside the scroll bar that a full pane shows.
    const int room = gui.outputWin->viewport()->width() - gui.outputWin->verticalScrollBar()->sizeHint().width() -
                     2 * int(gui.outputWin->document()->documentMargin());
    QCOMPARE(room >= 30 * gui.outputWin->fontMetrics().averageCharWidth(), usableColumn);
    // The check uses the screen's available geometry, so the window must also stay clear of any
    // area the platform reserves.
    QVERIFY(area.contains(gui.dlg->geometry()));
}

void TestMainWindow::panelToggle()
{
    Gui gui;
    QPushButton* shift = gui.button("shiftBtn");
    const int width = gui.dlg->width();
    const int height = gui.dlg->height();
    // The panel's width is read while it is shown. Hiding it must shrink the window by exactly
    // this much, and showing it must give the width back, while the height stays the same.
    const int panel = gui.baseWin->width();

    QTest::mouseClick(shift, Qt::LeftButton);
    QVERIFY(gui.labelWin->isHidden() && gui.baseWin->isHidden() && gui.calcBtn->isHidden());
    QCOMPARE(shift->toolTip(), QStringLiteral("Show labels and number formats"));
    QCOMPARE(gui.dlg->size(), QSize(width - panel, height));

    QTest::mouseClick(shift, Qt::LeftButton);
    QVERIFY(gui.labelWin->isVisible() && gui.baseWin->isVisible() && gui.calcBtn->isVisible());
    QCOMPARE(shift->toolTip(), QStringLiteral("Hide labels and number formats"));
    QCOMPARE(gui.dlg->size(), QSize(width, height));
}

void TestMainWindow::panelReturnsWithRoom_data()
{
    QTest::addColumn<bool>("hiddenByUser");
    QTest::newRow("panel shown") << false;
    QTest::newRow("panel hidden by the user") << true;
}

// The 800 pixel screen has no room for the panel at 18 pt. The panel that gave way comes back
// when the font gets small again; the settings keep what the user chose, not what the room
// allowed.
void TestMainWindow::panelReturnsWithRoom()
{
    QFETCH(bool, hiddenByUser);
    SettingsLocation settings;
    Gui gui(settings);
    QPushButton* zoomIn = gui.button("zoominBtn");
    QPushButton* zoomOut = gui.button("zoomoutBtn");
    if (hiddenByUser)
        QTest::mouseClick(gui.button("shiftBtn"), Qt::LeftButton);
    const int start = gui.dlg->centralWidget()->font().pointSize();
    // The zoom is driven until it reaches 18 points, where the 800-pixel screen has no room for
    // the panel.
    while (gui.dlg->centralWidget()->font().pointSize() < 18)
        QTest::mouseClick(zoomIn, Qt::LeftButton);
    QVERIFY(gui.labelWin->isHidden());
    // Zooming back down to the start size brings the panel back only if the user had not hidden
    // it, and the tooltip follows the same state.
    while (gui.dlg->centralWidget()->font().pointSize() > start)
        QTest::mouseClick(zoomOut, Qt::LeftButton);
    QCOMPARE(gui.labelWin->isVisible(), !hiddenByUser);
    QCOMPARE(gui.baseWin->isVisible(), !hiddenByUser);
    QCOMPARE(gui.button("shiftBtn")->toolTip(), hiddenByUser ? QStringLiteral("Show labels and number formats")
                                                             : QStringLiteral("Hide labels and number formats"));
    while (gui.dlg->centralWidget()->font().pointSize() < 18)
        QTest::mouseClick(zoomIn, Qt::LeftButton);
    QVERIFY(gui.labelWin->isHidden());
    // Closing the window is what writes the settings. It happens at 18 points, while the panel is
    // hidden for lack of room.
    QVERIFY(gui.dlg->close());

    QSettings stored(settings.fileName(), QSettings::IniFormat);
    // The stored value is the user's choice, not the hidden state that the room forced at the
    // moment of closing.
    QCOMPARE(stored.value(QStringLiteral("MainWindow/isExpanded")).toBool(), !hiddenByUser);
}

void TestMainWindow::zoomKeepsRows_data()
{
    // A positive count zooms in that many times and a negative one zooms out.
    QTest::addColumn<int>("steps");
    QTest::newRow("one size up") << 1;
    QTest::newRow("four sizes up") << 4;
    QTest::newRow("two sizes down") << -2;
}

// The window grows and shrinks with the font, so the panes keep the rows they showed; the way
// back gives the window its old height.
void TestMainWindow::zoomKeepsRows()
{
    QFETCH(int, steps);
    Gui gui;
    // Rows are the viewport height less the top and bottom margins, divided by the line spacing
    // and rounded down. For example, a viewport of 100 with a margin of 4 and a spacing of 15
    // gives 92 / 15 = 6 rows.
    const auto rows = [](const QTextEdit* pane) {
        return (pane->viewport()->height() - 2 * int(pane->document()->documentMargin())) /
               pane->fontMetrics().lineSpacing();
    };
    // Events are processed first so that the layout has settled before the baseline is measured.
    QApplication::processEvents();
    const int height = gui.dlg->height();
    const int outputRows = rows(gui.outputWin);
    const int labelRows = rows(gui.labelWin);
    QVERIFY(labelRows >= 4);
    QPushButton* zoomIn = gui.button("zoominBtn");
    QPushButton* zoomOut = gui.button("zoomoutBtn");
    for (int i = 0; i < std::abs(steps); ++i)
        QTest::mouseClick(steps > 0 ? zoomIn : zoomOut, Qt::LeftButton);
    QApplication::processEvents();
    QVERIFY(gui.labelWin->isVisible());
    // The panes share the window's height: the one that needs more room gives the other more.
    QVERIFY(rows(gui.outputWin) >= outputRows);
    QVERIFY(rows(gui.labelWin) >= labelRows);
    // The extra height goes to one pane, so at least one of them keeps exactly its old row count.
    QVERIFY(rows(gui.outputWin) == outputRows || rows(gui.labelWin) == labelRows);
    QVERIFY(gui.dlg->screen()->availableGeometry().contains(gui.dlg->geometry()));

    for (int i = 0; i < std::abs(steps); ++i)
        QTest::mouseClick(steps > 0 ? zoomOut : zoomIn, Qt::LeftButton);
    QApplication::processEvents();
    // Taking as many steps back must restore the exact height, so rounding at each step must not
    // add up.
    QCOMPARE(gui.dlg->height(), height);
}

// In Qt, changing a window's flags hides the window. The checks after each click confirm that the
// window is shown again at the same geometry, and that the tooltip names the next action.
void TestMainWindow::pinFlags()
{
    Gui gui;
    QPushButton* pin = gui.button("pinBtn");
    QVERIFY(!(gui.dlg->windowFlags() & Qt::WindowStaysOnTopHint));
    const QRect before = gui.dlg->geometry();

    QTest::mouseClick(pin, Qt::LeftButton);
    QVERIFY(gui.dlg->windowFlags() & Qt::WindowStaysOnTopHint);
    QCOMPARE(gui.dlg->geometry(), before);
    QCOMPARE(pin->toolTip(), QStringLiteral("Leave <i>always in foreground</i> mode"));
    QVERIFY(gui.dlg->isVisible());

    QTest::mouseClick(pin, Qt::LeftButton);
    QVERIFY(!(gui.dlg->windowFlags() & Qt::WindowStaysOnTopHint));
    QCOMPARE(gui.dlg->geometry(), before);
    QCOMPARE(pin->toolTip(), QStringLiteral("Switch to <i>always in foreground</i> mode"));
    QVERIFY(gui.dlg->isVisible());
}

void TestMainWindow::menuOpensAtButton_data()
{
    QTest::addColumn<bool>("byTooltip");
    QTest::newRow("click") << false;
    QTest::newRow("mouse rests on the button") << true;
}

void TestMainWindow::menuOpensAtButton()
{
    QFETCH(bool, byTooltip);
    Gui gui;
    QPushButton* menuBtn = gui.button("menuBtn");
    // The popup is expected at the button's offset from the window's geometry origin, shifted 10
    // pixels to the right.
    const QPoint expected = gui.dlg->geometry().topLeft() + menuBtn->pos() + QPoint(10, 0);

    QPoint shownAt;
    QStringList entries;
    // The callback is registered before the click or event that opens the menu. It records the
    // popup's position and its entries, with each separator written as "-".
    whenModalOpens([&](QWidget* popup) {
        shownAt = popup->pos();
        for (QAction* a : popup->actions())
            entries << (a->isSeparator() ? QStringLiteral("-") : a->text());
    });
    if (byTooltip) {
        QHelpEvent tip(QEvent::ToolTip, QPoint(2, 2), menuBtn->mapToGlobal(QPoint(2, 2)));
        QVERIFY(QApplication::sendEvent(menuBtn, &tip)); // consumed: no tooltip shows
    } else {
        QTest::mouseClick(menuBtn, Qt::LeftButton);
    }
    // Entries are compared with their & mnemonic markers, as the actions hold them.
    QCOMPARE(entries, (QStringList{"&Help", "&Clear all", "&Options ...", "-", "&About", "About &Qt"}));
    QCOMPARE(shownAt, expected);
}

void TestMainWindow::escape_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<QString>("textAfter");
    QTest::addColumn<bool>("visible");
    QTest::addColumn<bool>("minimized");

    // Escape clears any text in the input, whether or not a tray icon is shown.
    QTest::newRow("text is cleared") << "1+2" << false << "" << true << false;
    QTest::newRow("text is cleared, tray shown") << "1+2" << true << "" << true << false;
    // With an empty input, Escape minimises the window when no tray icon is shown, and hides it
    // when the tray icon is shown.
    QTest::newRow("empty, no tray icon shown: minimise") << "" << false << "" << true << true;
    QTest::newRow("empty, tray icon shown: hide") << "" << true << "" << false << false;
}

void TestMainWindow::escape()
{
    QFETCH(QString, text);
    QFETCH(bool, trayShown);
    QFETCH(QString, textAfter);
    QFETCH(bool, visible);
    QFETCH(bool, minimized);
    ForcedTray forced;
    Gui gui;
    // The icon's visibility is set directly, so each row can pick the case without going through
    // the options.
    gui.child<QSystemTrayIcon>("trayIcon")->setVisible(trayShown);
    QTest::keyClicks(gui.inputWin, text);
    QTest::keyClick(gui.inputWin, Qt::Key_Escape);
    QCOMPARE(gui.input(), textAfter);
    QCOMPARE(gui.dlg->isVisible(), visible);
    QCOMPARE(gui.dlg->isMinimized(), minimized);
}

void TestMainWindow::trayIcon_data()
{
    QTest::addColumn<int>("before"); // 0 shown, 1 hidden, 2 minimised
    QTest::addColumn<int>("reason");
    QTest::addColumn<bool>("visible");

    // Only a single click (Trigger) toggles the window. Every other reason leaves the visibility
    // as it was before, which is why the expected value of those rows is the opposite of the state
    // their before code sets up.
    QTest::newRow("click hides a shown window") << 0 << int(QSystemTrayIcon::Trigger) << false;
    QTest::newRow("click shows a hidden window") << 1 << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("click restores a minimised window") << 2 << int(QSystemTrayIcon::Trigger) << true;
    QTest::newRow("double click ignored") << 0 << int(QSystemTrayIcon::DoubleClick) << true;
    QTest::newRow("middle click ignored") << 1 << int(QSystemTrayIcon::MiddleClick) << false;
    QTest::newRow("context request ignored") << 0 << int(QSystemTrayIcon::Context) << true;
}

void TestMainWindow::trayIcon()
{
    QFETCH(int, before);
    QFETCH(int, reason);
    QFETCH(bool, visible);
    ForcedTray forced;
    Gui gui;
    QSystemTrayIcon* tray = gui.child<QSystemTrayIcon>("trayIcon");
    QVERIFY(tray);
    // The forced flag makes the icon, but nothing shows it until the options ask for it.
    QVERIFY(!tray->isVisible());
    QCOMPARE(tray->toolTip(), QStringLiteral("Vexmar"));
    if (before == 1)
        gui.dlg->hide();
    if (before == 2)
        gui.dlg->showMinimized();

    // The signal is emitted by hand, as the platform would emit it, because the offscreen platform
    // never does.
    emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
    QCOMPARE(gui.dlg->isVisible(), visible);
    // A click on a minimised window must also restore it, not merely leave it visible but
    // minimised.
    if (visible && reason == QSystemTrayIcon::Trigger)
        QVERIFY(!gui.dlg->isMinimized());
}

void TestMainWindow::closeHidesTrayIcon()
{
    ForcedTray forced;
    Gui gui;
    QSystemTrayIcon* tray = gui.child<QSystemTrayIcon>("trayIcon");
    tray->show();
    // Closing the window must take the icon out of the notification area as well.
    QVERIFY(gui.dlg->close());
    QVERIFY(!tray->isVisible());
}

void TestMainWindow::copyLastResult()
{
    Gui gui;
    gui.dlg->activateWindow();
    // qWaitForWindowActive returns false if activation does not happen within its timeout, so the
    // test stops here instead of sending keys to an inactive window.
    QVERIFY(QTest::qWaitForWindowActive(gui.dlg.get()));
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->setText(QStringLiteral("before"));

    // Even with nothing stored, Ctrl+Q replaces the clipboard's text, here leaving it empty.
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier); // nothing stored yet
    QCOMPARE(clipboard->text(), QString());
    gui.enter(QStringLiteral("\"ab\" + \"c\""));
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    // The copy keeps the quotes of a string result: the input "ab" + "c" copies "abc" quoted.
    QCOMPARE(clipboard->text(), QStringLiteral("\"abc\""));
    gui.enter(QStringLiteral("while(0; 1)")); // a message is no result
    // The clipboard is cleared first, so the next check can only pass if Ctrl+Q puts back the
    // stored result, which the message did not replace.
    clipboard->clear();
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    QCOMPARE(clipboard->text(), QStringLiteral("\"abc\""));
    // Ctrl+Q types nothing into the input pane.
    QCOMPARE(gui.input(), QString());
}

// The clipboard holds the copy in UTF-8, the form a paste asks for: handing it over converts
// nothing, so a paste of a big copy cannot run out of memory.
void TestMainWindow::copyHandedOverAsHeld()
{
    Gui gui;
    gui.dlg->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(gui.dlg.get()));
    gui.enter(QString::fromUtf8("\"d\u00e9j\u00e0\""));
    QTest::keyClick(gui.inputWin, Qt::Key_Q, Qt::ControlModifier);
    const QMimeData* copy = QGuiApplication::clipboard()->mimeData();
    QVERIFY(copy);
    const QByteArray first = copy->data(QStringLiteral("text/plain"));
    // The raw bytes are compared, so é and à must appear as their two-byte UTF-8 sequences.
    QCOMPARE(first, QByteArray("\"d\xc3\xa9j\xc3\xa0\""));
    // A second request returns the very buffer of the first, which shows that no conversion built
    // a fresh copy.
    QVERIFY(copy->data(QStringLiteral("text/plain")).isSharedWith(first));
    QCOMPARE(QGuiApplication::clipboard()->text(), QString::fromUtf8("\"d\u00e9j\u00e0\""));
}

// Where Help looks for its page: beside the program (the build tree), then at the installed place.
static QStringList helpPlaces()
{
    // The order matters: the error box lists the paths in this order, and helpPresent picks a
    // place by its index. cleanPath resolves the "..", so /a/bin gives
    // /a/share/doc/vexmar/vexmar.html.
    const QString dir = QCoreApplication::applicationDirPath();
    return {dir + QStringLiteral("/doc/vexmar.html"), QDir::cleanPath(dir + QStringLiteral("/../share/doc/vexmar/vexmar.html"))};
}

void TestMainWindow::helpMissing()
{
    Gui gui;
    const QStringList places = helpPlaces();
    // The test needs neither page to exist, and it fails naming the path that does.
    for (const QString& path : places)
        QVERIFY2(!QFile::exists(path), qPrintable(path));
    BoxTexts box;
    // The capture is set up before the action is triggered, so the box's title and text are
    // recorded when it appears.
    captureNextMessageBox(box);
    gui.action("helpAction")->trigger();
    QCOMPARE(box.title, QStringLiteral("Online help not found"));
    // The text is a header line followed by each path tried, one per line, in the order helpPlaces
    // gives.
    QCOMPARE(box.text, QStringLiteral("Unable to open online help file\n") + places.join(QLatin1Char('\n')));
}

void TestMainWindow::helpPresent_data()
{
    QTest::addColumn<int>("place");
    QTest::newRow("beside the program") << 0;
    QTest::newRow("installed place") << 1;
}

void TestMainWindow::helpPresent()
{
    QFETCH(int, place);
    Gui gui;
    const QString page = helpPlaces().at(place);
    // The first directory of the page's path that the test makes, and removes again.
    const QString made = QDir::cleanPath(QCoreApplication::applicationDirPath() +
                                         (place == 0 ? QStringLiteral("/doc") : QStringLiteral("/../share")));
    // The directory must not exist beforehand, or the clean-up would delete files the test did not
    // make.
    QVERIFY(!QFileInfo::exists(made));
    // The guard runs on every exit from the test, including the early return of a failed check.
    const auto removeMade = qScopeGuard([&] { QDir(made).removeRecursively(); });
    QVERIFY(QDir().mkpath(QFileInfo(page).path()));
    writeFile(page, "help");
    StandInOpener opener(0);
    bool boxShown = false;
    QPointer<QTimer> watcher = whenModalOpens([&](QWidget*) { boxShown = true; });

    gui.action("helpAction")->trigger();
    // QTRY_VERIFY processes events while it polls up to its timeout, so the window's launch of the
    // opener can go ahead.
    QTRY_VERIFY(!opener.record().isEmpty());
    opener.release();
    QTRY_VERIFY(gui.dlg->findChildren<QProcess*>().isEmpty()); // the window has heard the outcome

    // QPointer gives null if the timer has already gone, and deleting null does nothing. Stopping
    // the watcher before the check means no box opened later can count.
    delete watcher.data();
    QVERIFY(!boxShown);
    // The record must hold the page's file URL in encoded form followed by a newline, so a path
    // with spaces would appear percent-encoded.
    QCOMPARE(opener.record(), QUrl::fromLocalFile(page).toEncoded() + "\n");
}

void TestMainWindow::aboutText()
{
    Gui gui;
    BoxTexts box;
    captureNextMessageBox(box);
    gui.action("aboutAction")->trigger();
    QCOMPARE(box.title, QStringLiteral("About Vexmar"));
    QCOMPARE(box.text, QStringLiteral("<b>Vexmar - A programmable calculator for programmers</b><br><br>"
                                  "Vexmar (1.0.0.0 - Dec 14 2026)<br><br>"
                                  "<A HREF=http://vexmar.example.org>vexmar.example.org</A><br>"
                                  "<A HREF=mailto:vexmar@example.org>vexmar@example.org</A><br><br>"
                                  "Copyright (C) 2026 the Vexmar developers"));
}

VEXMAR_GUI_TEST_MAIN(TestMainWindow)
#include "test_mainwindow.moc"
