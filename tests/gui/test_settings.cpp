// The settings file: read once at start-up, written once at an accepted close, each test with a
// settings location of its own.

#include "GuiTestHelpers.h"

#include <QDialogButtonBox>
#include <QScreen>
#include <QSpinBox>
#include <QSystemTrayIcon>
#include <QTemporaryFile>

#include <cstdio>
#include <iostream>
#include <unistd.h>

namespace {

// The text wordsOf gives for the highlighter's start settings: four digit-group sizes, then four
// colours, then the eight number-segment colours. The row "every key" below shows the order: the
// sizes come as Dec, Hex, Bin, Oct, and the colours as operators, functions, strings, labels.
const QString defaultWords = QStringLiteral("3 4 4 2|ffff0000 ffff0000 ff006400 ffa9a9a9|"
                                            "ff000000 ff0000ff ff000000 ff0000ff ff000000 ff008000 ff000000 ff008000");

// Returns an empty array when the file cannot be opened, so a missing file compares equal only to
// empty content.
QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The folder of a SettingsLocation may not exist yet, so it is made before the file is written. A
// failed QVERIFY returns from this helper only; the failure is recorded and the calling test goes
// on.
void writeSettingsFile(const SettingsLocation& settings, const QByteArray& content)
{
    QVERIFY(QDir().mkpath(QFileInfo(settings.fileName()).path()));
    writeFile(settings.fileName(), content);
}

// What the process writes to standard error while it lives.
class StderrCapture {
public:
    // Both the C++ and the C stream are flushed before the redirect, so text buffered earlier goes
    // to the real standard error and not into the capture. dup keeps the old descriptor so restore
    // can put it back.
    StderrCapture()
    {
        QVERIFY(file.open());
        std::cerr.flush();
        std::fflush(stderr);
        saved = ::dup(STDERR_FILENO);
        ::dup2(file.handle(), STDERR_FILENO);
    }
    // Puts standard error back if text() was never called.
    ~StderrCapture() { restore(); }

    // restore runs first, so output still buffered is flushed into the file before it is read. The
    // writes went through a descriptor that shares the file's offset, so the read must seek back
    // to the start.
    QByteArray text()
    {
        restore();
        file.seek(0);
        return file.readAll();
    }

private:
    QTemporaryFile file;
    // -1 while standard error is not redirected, before capture or after restore.
    int saved = -1;

    // The guard on saved makes a second call do nothing, so text() and the destructor can both
    // call it. The flush before dup2 lands the captured text in the file and not on the restored
    // stream.
    void restore()
    {
        if (saved < 0)
            return;
        std::cerr.flush();
        std::fflush(stderr);
        ::dup2(saved, STDERR_FILENO);
        ::close(saved);
        saved = -1;
    }
};

} // namespace

// Each test makes its own SettingsLocation and hands it to Gui. The window reads the file when it
// is built and writes it only when a close is accepted.
class TestSettings : public QObject {
    Q_OBJECT

private slots:
    void noFileGivesDefaults();
    void preWrittenFiles_data();
    void preWrittenFiles();
    void closeWritesTheWholeFile();
    void storedGeometryFitsTheScreen_data();
    void storedGeometryFitsTheScreen();
    void outOfRangeGroupSizesInTheDialog();
    void refusedCloseWritesNothing();
    void unwritableFileIsReported();
};

// With no file, the window takes its start values. The tray icon exists because it is forced, but
// it stays hidden, and nothing is written until a close.
void TestSettings::noFileGivesDefaults()
{
    SettingsLocation settings;
    ForceTrayIcon forced;
    Gui gui(settings);
    QCOMPARE(gui.dlg->geometry(), QRect(50, 50, 500, 250));
    QVERIFY(gui.labelWin->isVisible());
    QVERIFY(!(gui.dlg->windowFlags() & Qt::WindowStaysOnTopHint));
    QVERIFY(!gui.child<QSystemTrayIcon>("trayIcon")->isVisible());
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        QCOMPARE(wordsOf(highlighterOf(pane)->settings), defaultWords);
    QVERIFY2(!QFile::exists(settings.fileName()), "start-up writes nothing");
}

void TestSettings::preWrittenFiles_data()
{
    QTest::addColumn<QByteArray>("ini");
    // When true, the test makes a tray available before the window is built, and the window then
    // has a "trayIcon" child.
    QTest::addColumn<bool>("withTray");
    QTest::addColumn<QRect>("geometry"); // null: not compared
    QTest::addColumn<int>("fontSize"); // 0: the platform's start value, not compared
    QTest::addColumn<bool>("pinned");
    QTest::addColumn<bool>("expanded");
    QTest::addColumn<bool>("trayShown");
    QTest::addColumn<QString>("words");

    // The same start geometry that noFileGivesDefaults sees without a file.
    const QRect start(50, 50, 500, 250);
    // An unknown configVersion with no other keys gives the defaults. The panel is shown and the
    // available tray stays hidden.
    QTest::newRow("another config version, no keys") << QByteArray("[General]\nconfigVersion=7\n") << true << start
                                                     << 0 << false << true << false << defaultWords;
    // Each stored colour differs in its last byte, so the expected words show which key lands
    // where. For example, operators=4278190092 is 0xff00000c and comes first among the four
    // colours. hasTrayIcon=true with a tray available shows the icon.
    QTest::newRow("every key") << QByteArray("[General]\nconfigVersion=1\n\n"
                                             "[MainWindow]\nfontsize=12\ngeometry=@Rect(70 80 450 240)\n"
                                             "hasTrayIcon=true\nisExpanded=false\nisPinned=false\n\n"
                                             "[SyntaxHighlighter]\ncolor\\functions=4278190090\n"
                                             "color\\labels=4278190091\ncolor\\numbers\\1\\segment=4278190081\n"
                                             "color\\numbers\\2\\segment=4278190082\n"
                                             "color\\numbers\\3\\segment=4278190083\n"
                                             "color\\numbers\\4\\segment=4278190084\n"
                                             "color\\numbers\\5\\segment=4278190085\n"
                                             "color\\numbers\\6\\segment=4278190086\n"
                                             "color\\numbers\\7\\segment=4278190087\n"
                                             "color\\numbers\\8\\segment=4278190088\n"
                                             "color\\numbers\\size=8\ncolor\\operators=4278190092\n"
                                             "color\\strings=4278190093\nsameDigitsBin=7\nsameDigitsDec=5\n"
                                             "sameDigitsHex=6\nsameDigitsOct=8\n")
                               << true << QRect(70, 80, 450, 240) << 12 << false << false << true
                               << "5 6 7 8|ff00000c ff00000a ff00000d ff00000b|"
                                  "ff000001 ff000002 ff000003 ff000004 ff000005 ff000006 ff000007 ff000008";
    // isPinned gives the stays-on-top flag, and the stored size is used as it stands.
    QTest::newRow("pinned, the stored geometry still holds")
        << QByteArray("[MainWindow]\ngeometry=@Rect(70 80 500 240)\nisPinned=true\n") << false
        << QRect(70, 80, 500, 240) << 0 << true << true << false << defaultWords;
    // At 18 pt the panes' sizes follow the installed fonts, and the window's size with them; on
    // the 800 pixels of the offscreen screen the right-hand panel gives way.
    QTest::newRow("font size 30 shows 18") << QByteArray("[MainWindow]\nfontsize=30\n") << false << QRect() << 18
                                           << false << false << false << defaultWords;
    // A size below the lower bound is raised to 4. A value that is not a number gives 4 as well.
    QTest::newRow("font size 1 shows 4") << QByteArray("[MainWindow]\nfontsize=1\n") << false << start << 4 << false
                                         << true << false << defaultWords;
    QTest::newRow("font size no number shows 4") << QByteArray("[MainWindow]\nfontsize=big\n") << false << start << 4
                                                 << false << true << false << defaultWords;
    // A word, a zero or negative size, too few fields, a Size instead of a Rect: each falls back
    // to the start geometry.
    for (const char* geometry : {"window", "@Rect(10 20 0 0)", "@Rect(10 20 -100 50)", "@Rect(10 20 300)",
                                 "@Rect(1 2 3", "@Size(400 300)"})
        QTest::newRow(qPrintable(QStringLiteral("geometry %1 gives the start value").arg(QLatin1String(geometry))))
            << "[MainWindow]\ngeometry=" + QByteArray(geometry) + "\n" << false << start << 0 << false << true
            << false << defaultWords;
    // isExpanded=false hides the right-hand panel, and the stored geometry is still applied.
    QTest::newRow("panel hidden, the stored geometry still holds")
        << QByteArray("[MainWindow]\ngeometry=@Rect(5 46 300 200)\nisExpanded=false\n") << false << QRect(5, 46, 300, 200)
        << 0 << false << false << false << defaultWords;
    // Wanting the tray is not enough: with no tray available, no tray object is made.
    QTest::newRow("tray wanted without a tray") << QByteArray("[MainWindow]\nhasTrayIcon=true\n") << false << start
                                                << 0 << false << true << false << defaultWords;
    // A tray is available but not wanted: the object exists and stays hidden.
    QTest::newRow("tray not wanted") << QByteArray("[MainWindow]\nhasTrayIcon=false\n") << true << start << 0 << false
                                     << true << false << defaultWords;
    // With size=2, only segments 1 and 2 are read. Segments 3 to 8 keep their defaults, ff000000
    // ff0000ff and on, as in defaultWords.
    QTest::newRow("short numbers array, missing segments keep theirs")
        << QByteArray("[SyntaxHighlighter]\ncolor\\numbers\\1\\segment=4278190081\n"
                      "color\\numbers\\2\\segment=4278190082\ncolor\\numbers\\size=2\n")
        << false << start << 0 << false << true << false
        << "3 4 4 2|ffff0000 ffff0000 ff006400 ffa9a9a9|"
           "ff000001 ff000002 ff000000 ff0000ff ff000000 ff008000 ff000000 ff008000";
    // A size of 20 still reads at most eight segments. Segment 8 becomes ff000008, segment 9 is
    // ignored, and segments 1 to 7 are absent, so they keep their defaults.
    QTest::newRow("numbers array size larger, eight read")
        << QByteArray("[SyntaxHighlighter]\ncolor\\numbers\\8\\segment=4278190088\n"
                      "color\\numbers\\9\\segment=4278190089\ncolor\\numbers\\size=20\n")
        << false << start << 0 << false << true << false
        << "3 4 4 2|ffff0000 ffff0000 ff006400 ffa9a9a9|"
           "ff000000 ff0000ff ff000000 ff0000ff ff000000 ff008000 ff000000 ff000008";
    // -16776961 + 2^32 = 4278190335 = 0xff0000ff, so the signed and the unsigned form give the
    // same colour for operators and strings. "grey" is not a number and gives 0 for labels.
    QTest::newRow("colours signed, unsigned, no number")
        << QByteArray("[SyntaxHighlighter]\ncolor\\operators=-16776961\ncolor\\strings=4278190335\n"
                      "color\\labels=grey\n")
        << false << start << 0 << false << true << false
        << "3 4 4 2|ff0000ff ffff0000 ff0000ff 0|"
           "ff000000 ff0000ff ff000000 ff0000ff ff000000 ff008000 ff000000 ff008000";
    // The sizes are kept unchecked: 0, -7 and 1000 as written, and "many" gives 0.
    QTest::newRow("group sizes used as they stand")
        << QByteArray("[SyntaxHighlighter]\nsameDigitsDec=0\nsameDigitsHex=-7\nsameDigitsBin=1000\n"
                      "sameDigitsOct=many\n")
        << false << start << 0 << false << true << false
        << "0 -7 1000 0|ffff0000 ffff0000 ff006400 ffa9a9a9|"
           "ff000000 ff0000ff ff000000 ff0000ff ff000000 ff008000 ff000000 ff008000";
}

void TestSettings::preWrittenFiles()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, withTray);
    QFETCH(QRect, geometry);
    QFETCH(int, fontSize);
    QFETCH(bool, pinned);
    QFETCH(bool, expanded);
    QFETCH(bool, trayShown);
    QFETCH(QString, words);
    SettingsLocation settings;
    writeSettingsFile(settings, ini);
    // Declared before gui, so the forced tray outlives the window. It is null when the row wants
    // no tray.
    std::unique_ptr<ForceTrayIcon> forced(withTray ? new ForceTrayIcon : nullptr);
    Gui gui(settings);

    if (!geometry.isNull())
        QCOMPARE(gui.dlg->geometry(), geometry);
    if (fontSize)
        QCOMPARE(gui.dlg->centralWidget()->font().pointSize(), fontSize);
    QCOMPARE(bool(gui.dlg->windowFlags() & Qt::WindowStaysOnTopHint), pinned);
    QCOMPARE(gui.labelWin->isVisible(), expanded);
    auto* tray = gui.child<QSystemTrayIcon>("trayIcon");
    // The tray object exists exactly when a tray was forced. Whether it is visible is checked
    // separately on the next line.
    QCOMPARE(bool(tray), withTray);
    QCOMPARE(tray && tray->isVisible(), trayShown);
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        QCOMPARE(wordsOf(highlighterOf(pane)->settings), words);
    QCOMPARE(readAll(settings.fileName()), ini); // reading changes nothing
}

// The file holds what the window holds at the close, whatever it held before.
void TestSettings::closeWritesTheWholeFile()
{
    SettingsLocation settings;
    writeSettingsFile(settings, "[General]\nconfigVersion=1\n\n"
                                "[MainWindow]\nfontsize=30\ngeometry=@Rect(70 80 450 240)\nhasTrayIcon=true\n"
                                "isExpanded=false\nisPinned=false\n\n"
                                "[SyntaxHighlighter]\ncolor\\numbers\\1\\segment=4278190081\n"
                                "color\\numbers\\2\\segment=4278190082\ncolor\\numbers\\size=3\nsameDigitsDec=5\n");
    ForceTrayIcon forced;
    Gui gui(settings);
    // The stored file had isPinned=false, so this click pins the window, and the close writes
    // isPinned=true.
    QTest::mouseClick(gui.button("pinBtn"), Qt::LeftButton);
    // The stored file had isExpanded=false, so this click shows the panel, and the close writes
    // isExpanded=true.
    QTest::mouseClick(gui.button("shiftBtn"), Qt::LeftButton);
    gui.dlg->setGeometry(QRect(60, 70, 700, 400));

    // An accepted close returns true and writes the file.
    QVERIFY(gui.dlg->close());
    // Every key is written, not only those read. fontsize=30 comes back as the 18 that was shown.
    // numbers size 3 with two entries becomes eight segments, the missing ones at their defaults,
    // such as 4278190080 = 0xff000000. The functions and labels colours absent before appear with
    // their defaults. Keys come sorted within each group.
    QCOMPARE(readAll(settings.fileName()),
             QByteArray("[General]\n"
                        "configVersion=1\n"
                        "\n"
                        "[MainWindow]\n"
                        "fontsize=18\n"
                        "geometry=@Rect(60 70 700 400)\n"
                        "hasTrayIcon=true\n"
                        "isExpanded=true\n"
                        "isPinned=true\n"
                        "\n"
                        "[SyntaxHighlighter]\n"
                        "color\\functions=4294901760\n"
                        "color\\labels=4289309097\n"
                        "color\\numbers\\1\\segment=4278190081\n"
                        "color\\numbers\\2\\segment=4278190082\n"
                        "color\\numbers\\3\\segment=4278190080\n"
                        "color\\numbers\\4\\segment=4278190335\n"
                        "color\\numbers\\5\\segment=4278190080\n"
                        "color\\numbers\\6\\segment=4278222848\n"
                        "color\\numbers\\7\\segment=4278190080\n"
                        "color\\numbers\\8\\segment=4278222848\n"
                        "color\\numbers\\size=8\n"
                        "color\\operators=4294901760\n"
                        "color\\strings=4278215680\n"
                        "sameDigitsBin=4\n"
                        "sameDigitsDec=5\n"
                        "sameDigitsHex=4\n"
                        "sameDigitsOct=2\n"));
}

void TestSettings::storedGeometryFitsTheScreen_data()
{
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QRect>("shown");

    // The offscreen screen's available area, and the frame the platform puts around a window.
    const QRect a = QGuiApplication::primaryScreen()->availableGeometry();
    // The margins are measured from a real shown widget, because the frame size depends on the
    // platform.
    QWidget framed;
    framed.show();
    const QRect inner = framed.geometry();
    const QRect outer = framed.frameGeometry();
    const QMargins m(inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
                     outer.bottom() - inner.bottom());
    // A zero top margin would make the title-bar rows below the same as the plain cases.
    QVERIFY(m.top() > 0);
    // The window too large for the screen fills it, its frame included, as a window manager
    // would place it.
    QTest::newRow("largest widget size") << QByteArray("@Rect(0 0 16777215 16777215)") << a.marginsRemoved(m);
    QTest::newRow("32767 square") << QByteArray("@Rect(0 0 32767 32767)") << a.marginsRemoved(m);
    // The right and bottom edges of the frame are pulled back to the area's. For example, x =
    // a.right() - m.right() - 499 puts the window's last column, x + 499, at a.right() -
    // m.right().
    QTest::newRow("far below right, a monitor that is gone")
        << QByteArray("@Rect(5000 5000 500 250)") << QRect(a.right() - m.right() - 499, a.bottom() - m.bottom() - 249, 500, 250);
    // The frame's top-left corner is placed at the area's, so the window itself sits in by
    // m.left() and m.top().
    QTest::newRow("far above left") << QByteArray("@Rect(-5000 -5000 500 250)")
                                    << QRect(a.left() + m.left(), a.top() + m.top(), 500, 250);
    // Only x moves. y = 100 is already on screen and stays.
    QTest::newRow("half off the right edge")
        << QByteArray("@Rect(") + QByteArray::number(a.right() - 100) + " 100 500 250)"
        << QRect(a.right() - m.right() - 499, 100, 500, 250);
    // Only y moves, down until the title bar is on screen. x stays at 100.
    QTest::newRow("title bar above the screen") << QByteArray("@Rect(100 -150 500 250)")
                                                << QRect(100, a.top() + m.top(), 500, 250);
    // The width is cut to the area less the side frame. x moves to the left edge, and the height
    // of 250 is kept.
    QTest::newRow("too wide only") << QByteArray("@Rect(100 100 ") + QByteArray::number(a.width() + 1) + " 250)"
                                   << QRect(a.left() + m.left(), 100, a.width() - m.left() - m.right(), 250);
    // y = 0 is on screen, but the frame above it is not, so the window moves down by m.top().
    QTest::newRow("title bar just off the top") << QByteArray("@Rect(100 0 500 250)")
                                                << QRect(100, a.top() + m.top(), 500, 250);
    // One pixel short of the frame fitting still moves the window.
    QTest::newRow("title bar partly off the top")
        << QByteArray("@Rect(100 ") + QByteArray::number(a.top() + m.top() - 1) + " 500 250)"
        << QRect(100, a.top() + m.top(), 500, 250);
    // At exactly a.top() + m.top() the frame fits, and the geometry is kept.
    QTest::newRow("on the screen with its title bar, kept")
        << QByteArray("@Rect(10 ") + QByteArray::number(a.top() + m.top()) + " 500 250)"
        << QRect(10, a.top() + m.top(), 500, 250);
}

// What is shown is what the next close stores, so a bad geometry does not come back.
void TestSettings::storedGeometryFitsTheScreen()
{
    QFETCH(QByteArray, stored);
    QFETCH(QRect, shown);
    SettingsLocation settings;
    writeSettingsFile(settings, "[MainWindow]\ngeometry=" + stored + "\n");
    Gui gui(settings);
    QCOMPARE(gui.dlg->geometry(), shown);
    // Checks the frame and not only the window, since the rows place frames inside the area.
    QVERIFY(gui.dlg->screen()->availableGeometry().contains(gui.dlg->frameGeometry()));
    QVERIFY(gui.dlg->close());
    QSettings written(settings.fileName(), QSettings::IniFormat);
    // Read back through QSettings so the stored @Rect is parsed the way the window reads it.
    QCOMPARE(written.value(QStringLiteral("MainWindow/geometry")).toRect(), shown);
}

// The window keeps sizes outside the spin boxes' range; the dialog shows them clamped, and Ok
// hands back what it showed.
void TestSettings::outOfRangeGroupSizesInTheDialog()
{
    SettingsLocation settings;
    writeSettingsFile(settings, "[SyntaxHighlighter]\nsameDigitsDec=0\nsameDigitsHex=-7\nsameDigitsBin=1000\n"
                                "sameDigitsOct=many\n");
    Gui gui(settings);
    gui.enter(QStringLiteral("1234567.1234567"));
    // Under the stored sizes, the result's first paragraph carries exactly one format range. The
    // dialog below changes the sizes, and the panes' settings are compared afterwards.
    QCOMPARE(gui.outputWin->document()->findBlockByNumber(0).layout()->formats().size(), 1);

    QList<int> shown;
    // Set up before the trigger, because the callback has to read the spin boxes and press Ok
    // while the dialog is open.
    whenModalOpens([&](QWidget* w) {
        for (const char* name : {"spinBoxDec", "spinBoxHex", "spinBoxBin", "spinBoxOct"})
            shown << w->findChild<QSpinBox*>(QString::fromLatin1(name))->value();
        auto* box = w->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
        QTest::mouseClick(box->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    gui.action("optionsAction")->trigger();

    // The spin boxes clamp the stored values: 0 and -7 show 1, 1000 shows 32, and "many" (read as
    // 0) shows 1.
    QCOMPARE(shown, (QList<int>{1, 1, 32, 1}));
    // Ok hands the clamped values to all three panes, not the stored ones.
    for (QTextEdit* pane : {gui.inputWin, gui.outputWin, gui.baseWin})
        QCOMPARE(wordsOf(highlighterOf(pane)->settings), QStringLiteral("1 1 32 1|ffff0000 ffff0000 ff006400 ffa9a9a9|"
                                                                       "ff000000 ff0000ff ff000000 ff0000ff ff000000 "
                                                                       "ff008000 ff000000 ff008000"));
}

void TestSettings::refusedCloseWritesNothing()
{
    SettingsLocation settings;
    Gui gui(settings);
    // A loop that never ends, so the close below comes while a calculation runs.
    QTest::keyClicks(gui.inputWin, QStringLiteral("while(1; 0)"));
    bool closed = true;
    // Runs from the event loop while the calculation is still running.
    QTimer::singleShot(200, [&] { closed = gui.dlg->close(); }); // refused, and stops the loop
    QTest::keyClick(gui.inputWin, Qt::Key_Return); // returns once the loop has stopped

    QVERIFY(!closed);
    // A refused close writes no file.
    QVERIFY(!QFile::exists(settings.fileName()));
    // With the calculation stopped, the second close is accepted and writes the file.
    QVERIFY(gui.dlg->close());
    QVERIFY(QFile::exists(settings.fileName()));
}

// A directory where the file should be: nothing can be written, and the user hears of it.
void TestSettings::unwritableFileIsReported()
{
    SettingsLocation settings;
    // A directory at the file's path makes the write fail.
    QVERIFY(QDir().mkpath(settings.fileName()));
    Gui gui(settings);
    // Made after the window is built, so only what the close writes is captured.
    StderrCapture captured;
    QVERIFY(gui.dlg->close());
    // The failure is reported as one line, and the close is still accepted.
    QCOMPARE(captured.text(),
             "Vexmar: the settings could not be written to " + QFile::encodeName(settings.fileName()) + "\n");
    // The failed write leaves the directory in place.
    QVERIFY(QFileInfo(settings.fileName()).isDir());
}

VEXMAR_GUI_TEST_MAIN(TestSettings)
#include "test_settings.moc"
