// The help page as the build leaves it beside the program, and Help opening it with the
// desktop's browser. Runs under an X server (xvfb-run): the offscreen platform offers no
// desktop services.

#include "GuiTestHelpers.h"

#include "fnlist.h"

#include <QGuiApplication>
#include <QPointer>
#include <QScopeGuard>
#include <QUrl>

class TestHelp : public QObject {
    Q_OBJECT

private slots:
    void pageNamesEveryBuiltIn();
    void helpOpensThePageWithTheDesktopsOpener();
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

// A stand-in xdg-open first on PATH records what it is asked to open.
void TestHelp::helpOpensThePageWithTheDesktopsOpener()
{
    QVERIFY2(QGuiApplication::platformName() == QStringLiteral("xcb"), "run under xvfb-run with QT_QPA_PLATFORM=xcb");
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("opened"));
    writeFile(bin.filePath(QStringLiteral("xdg-open")), "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + record.toLocal8Bit() + "'\n");
    QFile::setPermissions(bin.filePath(QStringLiteral("xdg-open")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(bin.path()) + ":" + qgetenv("PATH"));

    // The page where the build tree puts it, beside the program.
    const QString docDir = QCoreApplication::applicationDirPath() + QStringLiteral("/doc");
    QVERIFY(!QFileInfo::exists(docDir));
    const auto removeDocDir = qScopeGuard([&] { QDir(docDir).removeRecursively(); });
    QVERIFY(QDir().mkpath(docDir));
    const QString page = docDir + QStringLiteral("/vexmar.html");
    QVERIFY(QFile::copy(QStringLiteral(VEXMAR_BUILT_HELP), page));

    Gui gui;
    bool boxShown = false;
    QPointer<QTimer> watcher = whenModalOpens([&](QWidget*) { boxShown = true; });
    gui.action("helpAction")->trigger();
    QFile opened(record);
    QTRY_VERIFY(opened.exists() && opened.size() > 0);
    delete watcher.data();

    QVERIFY(!boxShown);
    QVERIFY(opened.open(QIODevice::ReadOnly));
    QCOMPARE(opened.readAll(), QUrl::fromLocalFile(page).toEncoded() + "\n");
}

VEXMAR_GUI_TEST_MAIN(TestHelp)
#include "test_help.moc"
