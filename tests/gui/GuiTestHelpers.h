#pragma once
// Shared set-up of the window tests: an isolated home and working directory, the window's
// widgets found by name, and readers for what the panes show.

#include "CVexmarDlg.h"
#include "SyntaxHighlighter.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>

#include <functional>
#include <memory>

// Colours that tell the highlighter's twelve formats apart; codes names them per character:
// '_' uncoloured, '1' to '8' the digit-group segments, 'o' operators, 'f' functions,
// 's' strings, 'l' labels, '?' any other colour.
inline const QRgb distinct[12] = {0xFF000001, 0xFF000002, 0xFF000003, 0xFF000004, 0xFF000005, 0xFF000006,
                                  0xFF000007, 0xFF000008, 0xFF0000A0, 0xFF0000B0, 0xFF0000C0, 0xFF0000D0};
inline const char codes[] = "12345678ofsl";

inline HighlighterSettings distinctSettings(int dec = 3, int hex = 4, int bin = 4, int oct = 2)
{
    HighlighterSettings s{};
    s.sameDigitsDec = dec;
    s.sameDigitsHex = hex;
    s.sameDigitsBin = bin;
    s.sameDigitsOct = oct;
    for (int i = 0; i < 8; ++i)
        s.numbers[i] = distinct[i];
    s.operators = distinct[8];
    s.functions = distinct[9];
    s.strings = distinct[10];
    s.labels = distinct[11];
    return s;
}

// The code of every character of one block.
inline QString blockCodes(const QTextBlock& block)
{
    QString result(block.length() - 1, QLatin1Char('_'));
    for (const QTextLayout::FormatRange& range : block.layout()->formats()) {
        const QBrush fg = range.format.foreground();
        QChar code = QLatin1Char('?');
        for (int i = 0; i < 12; ++i)
            if (fg.style() == Qt::SolidPattern && fg.color().rgba() == distinct[i])
                code = QLatin1Char(codes[i]);
        for (int k = range.start; k < range.start + range.length; ++k)
            result[k] = code;
    }
    return result;
}

// While it lives, the windows made next read and write their settings file in a directory of
// its own.
struct SettingsLocation {
    QTemporaryDir dir;

    SettingsLocation() { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path()); }
    QString fileName() const { return dir.path() + QStringLiteral("/Vexmar/Vexmar.ini"); }
};

// One open main window and the widgets the tests drive. Unless a test brings its own settings
// location, each window has a fresh one, so no test reads what another one's close wrote.
struct Gui {
    std::unique_ptr<SettingsLocation> ownSettings;
    std::unique_ptr<CVexmarDlg> dlg;
    QTextEdit* inputWin = nullptr;
    QTextEdit* outputWin = nullptr;
    QTextEdit* labelWin = nullptr;
    QTextEdit* baseWin = nullptr;
    QPushButton* calcBtn = nullptr;

    Gui() : Gui(std::make_unique<SettingsLocation>()) {}
    explicit Gui(const SettingsLocation&) : Gui(nullptr) {}

    template <class T>
    T* child(const char* name) const
    {
        return dlg->findChild<T*>(QString::fromLatin1(name));
    }

    QPushButton* button(const char* name) const { return child<QPushButton>(name); }
    QAction* action(const char* name) const { return child<QAction>(name); }

    // Types the text into the input line and presses Return, as a user would; QTest types
    // only ASCII, so other text is inserted as a paste would.
    void enter(const QString& text) const
    {
        bool ascii = true;
        for (QChar c : text)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(inputWin, text);
        else
            inputWin->insertPlainText(text);
        QTest::keyClick(inputWin, Qt::Key_Return);
    }

    QString input() const { return inputWin->toPlainText(); }

private:
    explicit Gui(std::unique_ptr<SettingsLocation> own)
        : ownSettings(std::move(own)), dlg(std::make_unique<CVexmarDlg>())
    {
        inputWin = dlg->findChild<QTextEdit*>(QStringLiteral("inputWin"));
        outputWin = dlg->findChild<QTextEdit*>(QStringLiteral("outputWin"));
        labelWin = dlg->findChild<QTextEdit*>(QStringLiteral("labelWin"));
        baseWin = dlg->findChild<QTextEdit*>(QStringLiteral("baseWin"));
        calcBtn = dlg->findChild<QPushButton*>(QStringLiteral("calcBtn"));
    }
};

// Makes the windows made while it lives get a tray icon, whatever the platform offers.
struct ForceTrayIcon {
    ForceTrayIcon() { CVexmarDlg::forceTrayIcon = true; }
    ~ForceTrayIcon() { CVexmarDlg::forceTrayIcon = false; }
};

// The highlighter that colours a pane; the pane's document owns it.
inline SyntaxHighlighter* highlighterOf(const QTextEdit* pane)
{
    return pane->document()->findChild<SyntaxHighlighter*>();
}

// The sixteen settings words as text: group sizes in decimal, then the four category colours,
// then the eight segment colours, in hexadecimal.
inline QString wordsOf(const HighlighterSettings& s)
{
    QStringList colours;
    for (QRgb c : {s.operators, s.functions, s.strings, s.labels})
        colours << QString::number(c, 16);
    QStringList segments;
    for (QRgb c : s.numbers)
        segments << QString::number(c, 16);
    return QStringLiteral("%1 %2 %3 %4|%5|%6")
        .arg(s.sameDigitsDec)
        .arg(s.sameDigitsHex)
        .arg(s.sameDigitsBin)
        .arg(s.sameDigitsOct)
        .arg(colours.join(QLatin1Char(' ')), segments.join(QLatin1Char(' ')));
}

// The paragraphs of a pane, each prefixed with "<" when left-aligned and ">" when right-aligned.
inline QStringList paragraphs(const QTextEdit* pane)
{
    QStringList result;
    for (QTextBlock b = pane->document()->begin(); b.isValid(); b = b.next()) {
        const bool right = b.blockFormat().alignment() & Qt::AlignRight;
        result << (right ? QStringLiteral(">") : QStringLiteral("<")) + b.text();
    }
    return result;
}

// The beginning, at least `limit` characters, of the text of l = {1} doubled `depth` times
// by l = {l, l}.
inline QString doubledList(int depth, int limit)
{
    QString out;
    const std::function<void(int)> add = [&](int d) {
        if (out.size() >= limit)
            return;
        if (d == 0) {
            out += QStringLiteral("{1}");
            return;
        }
        out += QLatin1Char('{');
        add(d - 1);
        out += QStringLiteral(", ");
        add(d - 1);
        out += QLatin1Char('}');
    };
    add(depth);
    return out;
}

// Runs check once the next modal dialog or pop-up is up, then closes it; returns at once.
// The returned watcher deletes itself after that; delete it to stop waiting.
inline QTimer* whenModalOpens(std::function<void(QWidget*)> check)
{
    auto* poll = new QTimer;
    poll->setInterval(10);
    QObject::connect(poll, &QTimer::timeout, [poll, check] {
        QWidget* w = QApplication::activeModalWidget();
        if (!w)
            w = QApplication::activePopupWidget();
        if (!w)
            return;
        poll->stop();
        poll->deleteLater();
        check(w);
        w->close();
    });
    poll->start();
    return poll;
}

// Title and text of the next message box, which is then closed.
struct BoxTexts {
    QString title;
    QString text;
};
inline void captureNextMessageBox(BoxTexts& box)
{
    whenModalOpens([&box](QWidget* w) {
        box.title = w->windowTitle();
        if (auto* mb = qobject_cast<QMessageBox*>(w))
            box.text = mb->text();
    });
}

// A fresh temporary working directory while it lives; the old one comes back however the
// test ends.
class TemporaryWorkingDir {
public:
    TemporaryWorkingDir() : previous(QDir::currentPath()) { QDir::setCurrent(dir.path()); }
    ~TemporaryWorkingDir() { QDir::setCurrent(previous); }
    TemporaryWorkingDir(const TemporaryWorkingDir&) = delete;
    TemporaryWorkingDir& operator=(const TemporaryWorkingDir&) = delete;

private:
    QTemporaryDir dir;
    QString previous;
};

inline void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// While it lives, a stand-in xdg-open first on PATH writes what it is asked to open to
// record(), waits as a browser in the foreground would until release() is called, leaves the
// file ended() and exits with the given status. It never outlives the test.
class StandInOpener {
public:
    explicit StandInOpener(int status) : path(qgetenv("PATH"))
    {
        const QByteArray dir = QFile::encodeName(bin.path()); // gone: the test has ended
        const QByteArray script = "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + file("record") + "'\n"
                                  "while [ ! -e '" + file("release") + "' ] && [ -d '" + dir + "' ]; do sleep 0.02; done\n"
                                  ": > '" + file("ended") + "'\nexit " + QByteArray::number(status) + "\n";
        writeFile(bin.filePath(QStringLiteral("xdg-open")), script);
        QFile::setPermissions(bin.filePath(QStringLiteral("xdg-open")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(bin.path()) + ":" + path);
    }
    ~StandInOpener() { qputenv("PATH", path); }
    StandInOpener(const StandInOpener&) = delete;
    StandInOpener& operator=(const StandInOpener&) = delete;

    // What it was asked to open, one argument a line; empty until it has run.
    QByteArray record() const
    {
        QFile f(bin.filePath(QStringLiteral("record")));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    void release() const { writeFile(bin.filePath(QStringLiteral("release")), ""); }
    bool ended() const { return QFileInfo::exists(bin.filePath(QStringLiteral("ended"))); }

private:
    QTemporaryDir bin;
    QByteArray path;

    QByteArray file(const char* name) const { return QFile::encodeName(bin.filePath(QString::fromLatin1(name))); }
};

// Every suite runs with a home and a working directory of its own, so no settings file of the
// user is touched and no start-up script of the build tree is picked up.
#define VEXMAR_GUI_TEST_MAIN(TestClass)                                                       \
    int main(int argc, char* argv[])                                                          \
    {                                                                                         \
        QTemporaryDir home;                                                                   \
        qputenv("HOME", QFile::encodeName(home.path()));                                      \
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path() + QStringLiteral("/.config"))); \
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))                                   \
            qputenv("QT_QPA_PLATFORM", "offscreen");                                          \
        QApplication app(argc, argv);                                                         \
        QDir::setCurrent(home.path());                                                        \
        TestClass test;                                                                       \
        return QTest::qExec(&test, argc, argv);                                               \
    }
