// The window when memory runs out: operator new refuses blocks above a limit, as a capped
// address space would. Whatever runs out, the window stays with its labels and says so.

#include "FuzzMemory.h"
#include "GuiTestHelpers.h"

#include <cstddef>

class TestMemory : public QObject {
    Q_OBJECT

private slots:
    void evaluationRunsOut();
    void printingRunsOut();
};

// The string doubles until a block of it is refused. Its label holds the last string that fit,
// 2^27 characters, whose whole text the window cannot even convert.
void TestMemory::evaluationRunsOut()
{
    Gui gui;
    gui.enter(QStringLiteral("k = 1"));
    {
        const MemoryBudget budget(size_t(256) << 20, SIZE_MAX);
        gui.enter(QStringLiteral("s = \"x\"; while(1; s += s)"));
    }
    QCOMPARE(paragraphs(gui.outputWin).mid(2),
             (QStringList{"<s = \"x\"; while(1; s += s)", ">unknown exception in evaluator occured", ">"}));
    const QString s = "s = \"" + QString(19999, 'x') + QString::fromUtf8("\u2026 (more than 1,000,000 characters)");
    QCOMPARE(gui.labelWin->toPlainText(), "k = 1\nout = 1\n" + s);
    gui.enter(QStringLiteral("k + 1"));
    QCOMPARE(paragraphs(gui.outputWin).at(5), QStringLiteral(">outl[1] = 2"));
}

// A printed text is made in pieces larger than the blocks allowed: the input ends with an error
// line, and the window goes on.
void TestMemory::printingRunsOut()
{
    Gui gui;
    gui.enter(QStringLiteral("s = \"x\"; for(i = 0; i < 18; i++; s += s)"));
    {
        const MemoryBudget budget(size_t(16) << 10, SIZE_MAX);
        gui.enter(QStringLiteral("PrintLn(s)"));
    }
    QCOMPARE(paragraphs(gui.outputWin).mid(2),
             (QStringList{"<PrintLn(s)", ">error: 'not enough memory to show the result'", ">"}));
    QCOMPARE(gui.input(), QStringLiteral("PrintLn(s)"));
    QTest::keyClick(gui.inputWin, Qt::Key_Escape);
    gui.enter(QStringLiteral("Print(\"ok\"); 2"));
    QCOMPARE(paragraphs(gui.outputWin).mid(4), (QStringList{"<Print(\"ok\"); 2", ">okoutl[1] = 2", ">"}));
}

VEXMAR_GUI_TEST_MAIN(TestMemory)
#include "test_memory.moc"
