#include "CVexmarDlg.h"

#include "LabelPane.h"
#include "MyCallback.h"
#include "SyntaxHighlighter.h"

#include "version.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFontInfo>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QScopeGuard>
#include <QScreen>
#include <QScrollBar>
#include <QShortcut>
#include <QStyle>
#include <QUrl>
#include <QWindow>

#include <algorithm>
#include <climits>
#include <clocale>
#include <cmath>
#include <new>
#include <optional>
#include <utility>

namespace {

constexpr char webDomain[] = "vexmar.example.org";
constexpr char eMail[] = "vexmar@example.org";
constexpr char helpFile[] = "/doc/vexmar.html";
// Point sizes of the form's font.
constexpr int smallestFont = 4;
constexpr int largestFont = 18;

// Ctrl+Q copies a result's text up to this many characters.
constexpr size_t copiedLength = 100000000;

// The room a pane's document keeps above and below (or beside) its text, in pixels.
int textMargins(const QTextEdit* pane)
{
    return 2 * int(pane->document()->documentMargin());
}

// The widest text the number pane shows; its size fixes the width of the right-hand panel.
constexpr char baseWinSample[] = "1.23456789012\n1\n0xABCDEF12\n0b00000000000000000000000000000000";

QString titleText() { return QString::fromLatin1(Vexmar::version::title_str); }

// Without a UTF-16 copy on the way: the text may take a good part of the memory.
QByteArray utf8FromLatin1(std::string_view latin1)
{
    const auto high = std::count_if(latin1.begin(), latin1.end(), [](char c) { return c & 0x80; });
    QByteArray utf8(qsizetype(latin1.size()) + high, Qt::Uninitialized);
    char* out = utf8.data();
    for (const char c : latin1) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            *out++ = c;
        } else {
            *out++ = char(0xC0 | byte >> 6);
            *out++ = char(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// Every size the resources hold, so that menus, docks and the tray need not scale 16 pixels up.
QIcon applicationIcon()
{
    QIcon icon;
    const QDir resources(QStringLiteral(":/res"));
    for (const QString& name : resources.entryList({QStringLiteral("Vexmar*.png")}))
        icon.addFile(resources.filePath(name));
    return icon;
}

} // namespace

bool CVexmarDlg::forceTrayIcon = false;

// The resources live in a static library, so nothing would pull them in by itself.
static void initResources()
{
    Q_INIT_RESOURCE(Vexmar);
}

CVexmarDlg::CVexmarDlg(QWidget* parent) : QMainWindow(parent, Qt::WindowFlags())
{
    initResources();
    QCoreApplication::setOrganizationName(QStringLiteral("Vexmar"));
    QCoreApplication::setOrganizationDomain(QString::fromLatin1(webDomain));
    QCoreApplication::setApplicationName(QStringLiteral("Vexmar"));
    createTrayIcon();
    setupUi(this);
    labelPane = new LabelPane(labelWin, [this] { showNoRoom(); });
    setWindowIcon(applicationIcon());
    setWindowTitle(titleText());
    createActions();
    createHighlighters();
    inputWin->installEventFilter(this);
    menuBtn->installEventFilter(this);
    inBracketUpdate = false;
    bracketMarked = false;
    lastCursorPos = -1;
    isExpanded = true;
    isPinned = false;
    windowGeometry = QRect(50, 50, 500, 250);
    fontSize = QFontInfo(centralwidget->font()).pointSize();
    loadSettings();
    initUi();
    std::setlocale(LC_ALL, "C");
    myCallback = std::make_unique<MyCallback>(this);
    evaluator.callback = myCallback.get();
    clearAll();
}

CVexmarDlg::~CVexmarDlg()
{
    evaluator.callback = nullptr; // the callback member goes first
    // An opener that still runs waits for the browser it started: a child would kill both.
    for (QProcess* opener : findChildren<QProcess*>(Qt::FindDirectChildrenOnly))
        opener->setParent(nullptr);
}

void CVexmarDlg::createTrayIcon()
{
    if (!QSystemTrayIcon::isSystemTrayAvailable() && !forceTrayIcon)
        return;
    trayIcon = new QSystemTrayIcon(applicationIcon(), this);
    trayIcon->setObjectName(QStringLiteral("trayIcon"));
    connect(trayIcon, &QSystemTrayIcon::activated, this, &CVexmarDlg::trayIconActivated);
}

void CVexmarDlg::createActions()
{
    helpAction = new QAction(QIcon(QStringLiteral(":/res/help.png")), tr("&Help"), this);
    connect(helpAction, &QAction::triggered, this, &CVexmarDlg::openHelp);
    clearAllAction = new QAction(tr("&Clear all"), this);
    connect(clearAllAction, &QAction::triggered, this, &CVexmarDlg::clearAll);
    optionsAction = new QAction(tr("&Options ..."), this);
    connect(optionsAction, &QAction::triggered, this, &CVexmarDlg::openOptionsDlg);
    aboutAction = new QAction(tr("&About"), this);
    connect(aboutAction, &QAction::triggered, this, &CVexmarDlg::about);
    aboutQtAction = new QAction(tr("About &Qt"), this);
    connect(aboutQtAction, &QAction::triggered, qApp, &QApplication::aboutQt);
    helpAction->setObjectName(QStringLiteral("helpAction"));
    clearAllAction->setObjectName(QStringLiteral("clearAllAction"));
    optionsAction->setObjectName(QStringLiteral("optionsAction"));
    aboutAction->setObjectName(QStringLiteral("aboutAction"));
    aboutQtAction->setObjectName(QStringLiteral("aboutQtAction"));

    mainMenu = new QMenu(this);
    mainMenu->setObjectName(QStringLiteral("mainMenu"));
    mainMenu->addAction(helpAction);
    mainMenu->addAction(clearAllAction);
    mainMenu->addAction(optionsAction);
    mainMenu->addSeparator();
    mainMenu->addAction(aboutAction);
    mainMenu->addAction(aboutQtAction);

    copyShortcut = new QShortcut(QKeySequence(tr("Ctrl+Q")), this);
    copyShortcut->setObjectName(QStringLiteral("copyShortcut"));
    copyShortcut->setContext(Qt::WindowShortcut);
    connect(copyShortcut, &QShortcut::activated, this, &CVexmarDlg::shortcutCopyLastResultActivated);
}

void CVexmarDlg::createHighlighters()
{
    inputHighlighter = new SyntaxHighlighter(inputWin->document());
    outputHighlighter = new SyntaxHighlighter(outputWin->document());
    baseHighlighter = new SyntaxHighlighter(baseWin->document());
}

// Applies the loaded state to the widgets; the last step shows the window.
void CVexmarDlg::initUi()
{
    isExpanded = !isExpanded;
    on_shiftBtn_clicked();
    setGeometry(fitToScreen(windowGeometry));
    centralwidget->setMinimumWidth(10);
    applyFontSize();
    zoominBtn->setToolTip(tr("Enlarge font size"));
    zoomoutBtn->setToolTip(tr("Reduce font size"));
    if (trayIcon)
        trayIcon->setToolTip(titleText());
    setCalculating(false);
    clearInput();
    bgColor = QApplication::palette().brush(QPalette::Disabled, QPalette::Window).color().name();
    updateBaseWin(0.0);
    updateLabelWin();
    isPinned = !isPinned;
    on_pinBtn_clicked();
    // The frame must lie on the screen too. A shown window may know it by now; a window manager
    // adds it when it first exposes the window (eventFilter).
    setGeometry(fitToScreen(windowGeometry));
    fitColumns(false);
    windowHandle()->installEventFilter(this);
}

void CVexmarDlg::applyFontSize()
{
    fontSize = std::clamp(fontSize, smallestFont, largestFont);
    QFont font = centralwidget->font();
    font.setPointSize(fontSize);
    centralwidget->setFont(font);

    QFont courier(QStringLiteral("Courier"), fontSize);
    courier.setFixedPitch(true);
    baseWin->setFont(courier);

    const QMargins in = inputWin->contentsMargins();
    inputWin->setFixedHeight(std::max(QFontMetrics(font).lineSpacing(), 14) + in.top() + in.bottom() + 8);

    const QSize text = QFontMetrics(courier).size(0, QString::fromLatin1(baseWinSample));
    const QMargins base = baseWin->contentsMargins();
    const int width = text.width() + base.left() + base.right() + 8;
    baseWin->setFixedSize(width, text.height() + base.top() + base.bottom() + 8);
    labelWin->setFixedWidth(width);
    calcBtn->setFixedWidth(width);

    fitColumns(false);
}

// Results wrap at the output pane's width, so the window grows until the left column has room
// for a line of 30 characters beside the panel. Where the screen is too narrow, the right-hand
// panel gives way, unless the user has just asked for it: then the left column takes what is
// left. A panel that gave way comes back once there is room for it. The user may still narrow
// the window afterwards.
void CVexmarDlg::fitColumns(bool panelAskedFor)
{
    const QMargins frame = frameMargins();
    const int room = screen()->availableGeometry().width() - frame.left() - frame.right();
    const int usable = 30 * outputWin->fontMetrics().averageCharWidth() +
                       textMargins(outputWin) + 2 * outputWin->frameWidth() +
                       outputWin->verticalScrollBar()->sizeHint().width();
    const auto wanted = [&] {
        hboxLayout->activate(); // the columns' layouts cache their sizes until then
        QSize size = centralwidget->minimumSizeHint();
        size.rwidth() += std::max(usable - vboxLayout->minimumSize().width(), 0);
        return size;
    };
    QSize needed = wanted();
    if (panelMadeWay && !isExpanded && needed.width() + baseWin->width() <= room) {
        panelMadeWay = false;
        togglePanel(); // fits the columns again, with the panel
        return;
    }
    if (needed.width() > room && isExpanded && !panelAskedFor) {
        togglePanel();
        panelMadeWay = true;
        needed = wanted();
    }
    // The window has grown by the panel, or must grow for the columns.
    if (panelAskedFor || width() < needed.width() || height() < needed.height())
        setGeometry(fitToScreen(QRect(geometry().topLeft(), size().expandedTo(needed))));
}

// The frame around the client area, known only once the window manager has framed the window.
QMargins CVexmarDlg::frameMargins() const
{
    const QRect inner = geometry();
    const QRect outer = frameGeometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

// A stored geometry may be huge (the window cannot even be painted) or lie on a monitor that is
// gone. The rectangle is the client area, so the frame around it, title bar included, must lie
// on the available area of a screen: then it is kept, else moved and shrunk as little as needed.
QRect CVexmarDlg::fitToScreen(QRect r) const
{
    const QScreen* s = QGuiApplication::screenAt(r.center());
    if (!s)
        s = screen();
    const QRect area = s->availableGeometry();
    QMargins frame = frameMargins();
    if (frame.top() <= 0) // not framed yet: room for a title bar
        frame.setTop(style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, this));
    frame.setTop(std::min(frame.top(), area.height() / 2));
    QRect f = r.marginsAdded(frame);
    if (area.contains(f))
        return r;
    f.setSize(f.size().boundedTo(area.size()));
    f.moveLeft(std::clamp(f.left(), area.left(), area.right() - f.width() + 1));
    f.moveTop(std::clamp(f.top(), area.top(), area.bottom() - f.height() + 1));
    return f.marginsRemoved(frame);
}

void CVexmarDlg::on_zoominBtn_clicked()
{
    zoomBy(1);
}

void CVexmarDlg::on_zoomoutBtn_clicked()
{
    zoomBy(-1);
}

namespace {

// Rows of text the pane has room for, in parts of a row.
double rowsShown(const QTextEdit* pane)
{
    return double(pane->viewport()->height() - textMargins(pane)) / pane->fontMetrics().lineSpacing();
}

} // namespace

void CVexmarDlg::zoomBy(int step)
{
    // At a limit the font stays, and so does the window.
    if (std::clamp(fontSize + step, smallestFont, largestFont) == fontSize)
        return;
    if (height() != zoomRows.height)
        zoomRows = {rowsShown(outputWin), labelWin->isVisible() ? rowsShown(labelWin) : 0.0, -1};
    fontSize += step;
    applyFontSize();
    keepRows();
    zoomRows.height = height();
}

// The window takes the height in which the panes show the rows they had before the zoom, as far
// as the screen allows; back at the old font, it has its old size again.
void CVexmarDlg::keepRows()
{
    hboxLayout->activate();
    std::optional<int> grow;
    const auto keep = [&grow](const QTextEdit* pane, double rows) {
        if (!pane->isVisible() || rows <= 0)
            return;
        // A hair less, or a height made from its own rows would round up by a pixel.
        const int wanted = int(std::ceil(rows * pane->fontMetrics().lineSpacing() - 1e-6)) + textMargins(pane);
        grow = std::max(grow.value_or(INT_MIN), wanted - pane->viewport()->height());
    };
    keep(outputWin, zoomRows.output);
    keep(labelWin, zoomRows.label);
    if (!grow || *grow == 0)
        return;
    const QSize wanted(width(), std::max(height() + *grow, minimumSizeHint().height()));
    setGeometry(fitToScreen(QRect(geometry().topLeft(), wanted)));
}

void CVexmarDlg::on_shiftBtn_clicked()
{
    panelMadeWay = false; // the user's own choice from now on
    togglePanel();
}

void CVexmarDlg::togglePanel()
{
    isExpanded = !isExpanded;
    const int d = baseWin->width();
    if (isExpanded) {
        shiftBtn->setIcon(QIcon(QStringLiteral(":/res/lshifter.png")));
        shiftBtn->setToolTip(tr("Hide labels and number formats"));
    } else {
        shiftBtn->setIcon(QIcon(QStringLiteral(":/res/rshifter.png")));
        shiftBtn->setToolTip(tr("Show labels and number formats"));
    }
    labelWin->setVisible(isExpanded);
    baseWin->setVisible(isExpanded);
    calcBtn->setVisible(isExpanded);
    resize(width() + (isExpanded ? d : -d), height());
    if (isExpanded)
        fitColumns(true);
}

void CVexmarDlg::on_pinBtn_clicked()
{
    // Changing the flags re-creates the native window, which Qt 6 may place a frame's width
    // away; keep the geometry, or a pinned window creeps by that much on every start.
    const QRect kept = geometry();
    isPinned = !isPinned;
    if (isPinned) {
        pinBtn->setIcon(QIcon(QStringLiteral(":/res/pinon.png")));
        pinBtn->setToolTip(tr("Leave <i>always in foreground</i> mode"));
        setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    } else {
        pinBtn->setIcon(QIcon(QStringLiteral(":/res/pinoff.png")));
        pinBtn->setToolTip(tr("Switch to <i>always in foreground</i> mode"));
        setWindowFlags(windowFlags() & ~Qt::WindowStaysOnTopHint);
    }
    setGeometry(kept);
    show(); // changing the flags hides the window
}

void CVexmarDlg::on_menuBtn_clicked()
{
    showMenu();
}

void CVexmarDlg::showMenu()
{
    const QRect window = geometry();
    const QPoint button = menuBtn->pos();
    mainMenu->exec(QPoint(window.x() + button.x() + 10, window.y() + button.y()));
}

void CVexmarDlg::trayIconActivated(QSystemTrayIcon::ActivationReason reason)
{
    if (reason != QSystemTrayIcon::Trigger)
        return;
    if (isVisible() && !isMinimized()) {
        hide();
    } else {
        showNormal();
        activateWindow();
        raise();
    }
}

// The whole text or nothing: a cut text would read as a different value. The clipboard holds
// it in UTF-8, the form other programs ask for, so a paste converts nothing: memory running out
// in a conversion then would end the program, with nothing to tell the user.
void CVexmarDlg::shortcutCopyLastResultActivated()
{
    if (const std::optional<QByteArray> text = wholeTextOfLastResult()) {
        auto* data = new QMimeData;
        data->setData(QStringLiteral("text/plain"), *text);
        QGuiApplication::clipboard()->setMimeData(data, QClipboard::Clipboard);
    }
}

// Made in pieces; between them Break stops the making, as it stops an evaluation. A text past
// the bound, a break or a lack of memory give a line in the output pane instead.
std::optional<QByteArray> CVexmarDlg::wholeTextOfLastResult()
{
    if (!lastResult)
        return QByteArray();
    constexpr size_t piece = 1 << 20;
    const bool serving = !isCalculating; // during an evaluation, Break is the evaluation's
    if (serving)
        setCalculating(true);
    const std::string numberFormat = std::exchange(Vexmar::DataObject::format_number, lastResult->numberFormat);
    const auto restore = qScopeGuard([&] {
        Vexmar::DataObject::format_number = numberFormat;
        if (serving)
            leaveBusy();
    });
    QString refusal;
    try {
        Vexmar::ValueText text(lastResult->value, 1);
        std::string whole;
        QElapsedTimer served;
        served.start();
        for (;;) {
            const size_t before = whole.size();
            text.take(whole, std::min(before + piece, copiedLength + 1));
            if (whole.size() == before)
                return utf8FromLatin1(whole);
            if (whole.size() > copiedLength) {
                refusal = tr("Ctrl+Q: the result has more than %1 characters; nothing was copied")
                              .arg(groupedNumber(qsizetype(copiedLength)));
                break;
            }
            if (serving && served.elapsed() >= 50) {
                QCoreApplication::processEvents(QEventLoop::AllEvents);
                served.restart();
                if (evaluator.breakRequested) {
                    evaluator.breakRequested = false;
                    refusal = tr("Ctrl+Q: stopped; nothing was copied");
                    break;
                }
            }
        }
    } catch (const std::bad_alloc&) {
        refusal = tr("Ctrl+Q: not enough memory for the result's text; nothing was copied");
    }
    showOutcome(refusal);
    return std::nullopt;
}

// The page beside the program in the build tree first, then at its installed place.
void CVexmarDlg::openHelp()
{
    const QString dir = QCoreApplication::applicationDirPath();
    const QStringList places{dir + QString::fromLatin1(helpFile),
                             QDir::cleanPath(dir + QLatin1Char('/') + QString::fromLatin1(VEXMAR_INSTALLED_HELP))};
    for (const QString& path : places) {
        if (QFileInfo::exists(path)) {
            openInBrowser(path);
            return;
        }
    }
    helpNotFound(places.join(QLatin1Char('\n')));
}

// Only the desktop's opener knows whether the page opened: Qt's URL opener reports success as
// soon as the opener starts. The opener may wait for the browser it starts, so its exit is
// awaited through the event loop.
void CVexmarDlg::openInBrowser(const QString& path)
{
    auto* opener = new QProcess(this);
    opener->setProcessChannelMode(QProcess::ForwardedChannels);
    opener->setStandardInputFile(QProcess::nullDevice());
    connect(opener, &QProcess::finished, this, [this, opener, path](int code, QProcess::ExitStatus status) {
        opener->deleteLater();
        if (status != QProcess::NormalExit || code != 0)
            helpNotFound(path);
    });
    connect(opener, &QProcess::errorOccurred, this, [this, opener, path](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // finished follows
        opener->deleteLater();
        helpNotFound(path);
    });
    opener->start(QStringLiteral("xdg-open"), {QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())});
}

void CVexmarDlg::helpNotFound(const QString& shown)
{
    QMessageBox::warning(this, tr("Online help not found"), tr("Unable to open online help file\n%1").arg(shown),
                         QMessageBox::Ok);
}

void CVexmarDlg::about()
{
    const QString text = QStringLiteral("<b>Vexmar - A programmable calculator for programmers</b><br><br>%1 %2<br><br>"
                                        "<A HREF=http://%3>%3</A><br><A HREF=mailto:%4>%4</A><br><br>%5")
                             .arg(titleText(), QString::fromLatin1(Vexmar::version::version_str),
                                  QString::fromLatin1(webDomain), QString::fromLatin1(eMail),
                                  QString::fromLatin1(Vexmar::version::copyright_str));
    QMessageBox::about(this, tr("About Vexmar"), text);
}

void CVexmarDlg::keyPressEvent(QKeyEvent* event)
{
    if (event->key() != Qt::Key_Escape) {
        QWidget::keyPressEvent(event);
        return;
    }
    if (!inputWin->toPlainText().isEmpty() && inputWin->isEnabled())
        clearInput();
    else if (trayIcon && trayIcon->isVisible())
        hide();
    else
        showMinimized();
}
