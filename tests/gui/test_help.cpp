// The help page as the build leaves it beside the program, and Help opening it with the
// desktop's browser, as a desktop session does: under an X server (xvfb-run).

#include "GuiTestHelpers.h"

#include "fnlist.h"

#include <QGuiApplication>
#include <QPointer>
#include <QProcess>
#include <QScopeGuard>
#include <QUrl>

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void pageNamesEveryBuiltIn();
    void helpOpensThePageWithTheDesktopsOpener_data();
    void helpOpensThePageWithTheDesktopsOpener();
    void openerOutlivesTheWindow();
    void noOpener();
};

void TestHelp::pageNamesEveryBuiltIn()
{
    QFile page(QStringLiteral(VEXMAR_BUILT_HELP));
    QVERIFY2(page.open(QIODevice::ReadOnly), VEXMAR_BUILT_HELP);
    const QByteArray html = page.readAll();
    QVERIFY(html.contains("<title>Vexmar help</title>"));
    QStringList missing;
    const fn_list_t& table = Vexmar::fn_list;
    for (unsigned i = 0; i < table.count; ++i) {
        const std::string call = Vexmar::fnListItemToString(table.items[i]);
        if (!html.contains("<code>" + QByteArray::fromStdString(call) + "</code>"))
            missing << QString::fromStdString(call);
    }
    QCOMPARE(missing, QStringList{});
}

// The page where the build tree puts it, beside the program, while it lives. It is ready()
// when it could be made there without touching a directory that was there before.
class PageBesideProgram {
public:
    PageBesideProgram() : fresh(!QFileInfo::exists(docDir))
    {
        if (fresh && QDir().mkpath(docDir))
            QFile::copy(QStringLiteral(VEXMAR_BUILT_HELP), path);
    }
    ~PageBesideProgram()
    {
        if (fresh)
            QDir(docDir).removeRecursively();
    }
    PageBesideProgram(const PageBesideProgram&) = delete;
    PageBesideProgram& operator=(const PageBesideProgram&) = delete;

    bool ready() const { return fresh && QFileInfo::exists(path); }

    const QString docDir = QCoreApplication::applicationDirPath() + QStringLiteral("/doc");
    const QString path = docDir + QStringLiteral("/vexmar.html");

private:
    const bool fresh;
};

void TestHelp::helpOpensThePageWithTheDesktopsOpener_data()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("warned");

    QTest::newRow("opened") << 0 << false;
    QTest::newRow("no browser found (3)") << 3 << true;
    QTest::newRow("browser failed (4)") << 4 << true;
}

// The opener's exit status tells whether the page opened. The opener may wait for the browser
// it started, and the window answers meanwhile.
void TestHelp::helpOpensThePageWithTheDesktopsOpener()
{
    QFETCH(int, status);
    QFETCH(bool, warned);
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "run under xvfb-run with QT_QPA_PLATFORM=xcb");
    StandInOpener opener(status);
    PageBesideProgram page;
    QVERIFY(page.ready());
    Gui gui;
    BoxTexts box;
    bool boxShown = false;
    QPointer<QTimer> watcher = whenModalOpens([&](QWidget* w) {
        boxShown = true;
        box.title = w->windowTitle();
        if (auto* mb = qobject_cast<QMessageBox*>(w))
            box.text = mb->text();
    });
    const auto stopWatching = qScopeGuard([&] { delete watcher.data(); });

    gui.action("helpAction")->trigger();
    QTRY_VERIFY(!opener.record().isEmpty());
    QCOMPARE(opener.record(), QUrl::fromLocalFile(page.path).toEncoded() + "\n");
    gui.enter(QStringLiteral("1+1"));
    QCOMPARE(paragraphs(gui.outputWin).at(1), QStringLiteral(">outl[0] = 2"));
    QVERIFY(!boxShown);

    opener.release();
    QTRY_VERIFY(opener.ended());
    QTRY_VERIFY(gui.dlg->findChildren<QProcess*>().isEmpty()); // the window has heard the outcome
    QCOMPARE(boxShown, warned);
    if (warned) {
        QCOMPARE(box.title, QStringLiteral("Online help not found"));
        QCOMPARE(box.text, QStringLiteral("Unable to open online help file\n") + page.path);
    }
}

// Closing the calculator leaves the browser that the opener waits for running.
void TestHelp::openerOutlivesTheWindow()
{
    StandInOpener opener(0);
    PageBesideProgram page;
    QVERIFY(page.ready());
    auto gui = std::make_unique<Gui>();
    gui->action("helpAction")->trigger();
    QTRY_VERIFY(!opener.record().isEmpty());
    QVERIFY(gui->dlg->close());
    gui.reset();
    opener.release();
    QTRY_VERIFY(opener.ended());
}

void TestHelp::noOpener()
{
    PageBesideProgram page;
    QVERIFY(page.ready());
    const QByteArray path = qgetenv("PATH");
    const auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
    QTemporaryDir emptyBin;
    qputenv("PATH", QFile::encodeName(emptyBin.path()));
    Gui gui;
    BoxTexts box;
    captureNextMessageBox(box);
    gui.action("helpAction")->trigger();
    QTRY_COMPARE(box.title, QStringLiteral("Online help not found"));
    QCOMPARE(box.text, QStringLiteral("Unable to open online help file\n") + page.path);
}

VEXMAR_GUI_TEST_MAIN(TestHelp)
#include "test_help.moc"
