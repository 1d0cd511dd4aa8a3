#pragma once
// The main window: input line, output pane, label and number panes, and the engine they feed.

#include "ui_CVexmarDlg.h"

#include "ArithParser.h"
#include "PrintedText.h"
#include "RPNStackEval.h"
#include "Scrollback.h"
#include "ShownText.h"

#include <QElapsedTimer>
#include <QList>
#include <QMainWindow>
#include <QRect>
#include <QString>
#include <QSystemTrayIcon>

#include <memory>
#include <optional>
#include <string>

class LabelPane;
class MyCallback;
class QAction;
class QCloseEvent;
class QKeyEvent;
class QMenu;
class QShortcut;
class SyntaxHighlighter;

class CVexmarDlg : public QMainWindow, private Ui::CVexmarDlg {
    Q_OBJECT
    friend class MyCallback;

public:
    // Tests only: create the tray icon even where the platform offers no tray.
    static bool forceTrayIcon;
    // The lines, and the characters in them, that the output pane of a window made next keeps.
    // A terminal keeps as many lines; tests make them few.
    static inline qsizetype outputLines = 10000;
    static inline qsizetype outputCharacters = 1000000;

    explicit CVexmarDlg(QWidget* parent = nullptr);
    ~CVexmarDlg() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private slots:
    void on_calcBtn_clicked();
    void on_shiftBtn_clicked();
    void on_pinBtn_clicked();
    void on_zoominBtn_clicked();
    void on_zoomoutBtn_clicked();
    void on_menuBtn_clicked();
    void on_inputWin_cursorPositionChanged();
    void on_inputWin_textChanged();
    void trayIconActivated(QSystemTrayIcon::ActivationReason reason);
    void shortcutCopyLastResultActivated();
    void openHelp();
    void openOptionsDlg();
    void about();
    void clearAll();

private:
    SyntaxHighlighter* outputHighlighter = nullptr;
    SyntaxHighlighter* inputHighlighter = nullptr;
    SyntaxHighlighter* baseHighlighter = nullptr;
    bool isExpanded = true;
    bool panelMadeWay = false; // the panel hid itself for lack of room, not by the user's choice
    bool isPinned = false;
    bool isCalculating = false;
    bool inBracketUpdate = false;
    bool bracketMarked = false;
    int lastCursorPos = -1;
    QRect windowGeometry;
    int fontSize = 0;
    QString bgColor;
    QList<QString> history;
    int historyIndex = 0;
    // The last result that was not a message, with the number format it was shown in. Ctrl+Q
    // writes its text when asked: the text may be far too long to make for every result.
    struct LastResult {
        Vexmar::DataObject value;
        std::string numberFormat;
    };
    std::optional<LastResult> lastResult;
    QAction* helpAction = nullptr;
    QAction* clearAllAction = nullptr;
    QAction* optionsAction = nullptr;
    QAction* aboutAction = nullptr;
    QAction* aboutQtAction = nullptr;
    QMenu* mainMenu = nullptr;
    QShortcut* copyShortcut = nullptr;
    QSystemTrayIcon* trayIcon = nullptr;
    Vexmar::CArithParser parser;
    Vexmar::CRPNStackEval evaluator;
    std::unique_ptr<MyCallback> myCallback;
    // The label pane, and the texts of the values it shows.
    LabelPane* labelPane = nullptr;
    ShownValueTexts labelTexts;
    // Printed text on its way to the output pane, and what the pane keeps.
    PrintedText printed{outputLines, outputCharacters};
    Scrollback scrollback{outputLines, outputCharacters};
    QElapsedTimer sincePrintedShown;
    qint64 printedShowCost = 0; // milliseconds
    bool printedLost = false; // printed text found no memory on its way to the pane
    // The rows the panes showed before a run of zooms, and the window height the last zoom left;
    // a user who sizes the window anew starts a new run.
    struct ZoomRows {
        double output = 0;
        double label = 0;
        int height = -1;
    } zoomRows;

    // Construction and the window's own controls.
    void createTrayIcon();
    void createActions();
    void createHighlighters();
    void initUi();
    void applyFontSize();
    void zoomBy(int step);
    void keepRows();
    void togglePanel();
    void fitColumns(bool panelAskedFor);
    QMargins frameMargins() const;
    QRect fitToScreen(QRect r) const;
    void showMenu();
    std::optional<QByteArray> wholeTextOfLastResult();
    void openInBrowser(const QString& path);
    void helpNotFound(const QString& shown);

    // Settings file.
    void loadSettings();
    void saveSettings();

    // Evaluation road and result panes.
    void calculate(const QString& expression);
    void rememberInput(const QString& expression);
    QString showResult(Vexmar::DataObject r);
    void showOutcome(const std::optional<QString>& line);
    void showNoRoom();
    void setCalculating(bool busy);
    void leaveBusy();
    void clearInput();
    void runStartupScript();
    void appendOutput(const QString& text, bool leftAligned, bool newline);
    void appendPrinted(std::string_view latin1, bool newline);
    void appendPrinted(const Vexmar::DataObject& value, bool newline);
    void losePrinted();
    void flushPrinted();
    void servePrinted();
    void serveWhilePrinting(QElapsedTimer& served);
    void markError(int position, int length);
    void updateBaseWin(double value);
    void updateLabelWin();

    // Input line.
    bool inputKeyPress(QKeyEvent* event);
    void setInputText(const QString& text, bool cursorAtEnd);
    void matchBrackets();
};
