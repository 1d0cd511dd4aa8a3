// Inputs that once froze the window, each entered in a fresh window and timed until the window
// has shown its outcome: a list whose shared parts make it 2^n elements wide, a big Table, many
// prints without a line end, a printed list of 2^n elements, and a thousand long labels.

#include "CVexmarDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

QTextEdit* inputOf(CVexmarDlg& dlg) { return dlg.findChild<QTextEdit*>(QStringLiteral("inputWin")); }

void enter(CVexmarDlg& dlg, const QString& text)
{
    inputOf(dlg)->setPlainText(text);
    QTest::keyClick(inputOf(dlg), Qt::Key_Return);
    QCoreApplication::processEvents();
    dlg.repaint();
}

// Labels l1000 to l1999, each a string of 20,000 characters with its quotes.
const QString longString = QStringLiteral("s = \"\"; for(i = 0; i < 19998; i++; s += \"x\")");
const QString thousandLabels = QStringLiteral("for(i = 1000; i < 2000; i++; Eval(\"l\" + (string)i + \" = s\")); 0");

void enterInFreshWindow(benchmark::State& state, const QString& input, const QString& before = QString())
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<CVexmarDlg>();
        if (!before.isEmpty())
            enter(*dlg, before);
        auto* inputWin = inputOf(*dlg);
        inputWin->setPlainText(input);
        QCoreApplication::processEvents();
        state.ResumeTiming();
        QTest::keyClick(inputWin, Qt::Key_Return);
        QCoreApplication::processEvents();
        dlg->repaint();
        state.PauseTiming();
        dlg.reset();
        state.ResumeTiming();
    }
}

// l doubles n times, each half shared: 2^n elements that cost almost no memory.
void BM_SharedDoublings(benchmark::State& state)
{
    enterInFreshWindow(state, QStringLiteral("l = {1}; for(i = 0; i < %1; i++; l = {l, l})").arg(state.range(0)));
}

void BM_TableResult(benchmark::State& state)
{
    enterInFreshWindow(state, QStringLiteral("Table(%1, '#')").arg(state.range(0)));
}

void BM_PrintsWithoutLineEnd(benchmark::State& state)
{
    enterInFreshWindow(state, QStringLiteral("for(i = 0; i < %1; i++; Print(\"x\"))").arg(state.range(0)));
}

// PrintLn(l) of l doubled n times: the text is made only as far as the pane shows it.
void BM_PrintSharedDoublings(benchmark::State& state)
{
    enterInFreshWindow(state, QStringLiteral("l = {1}; for(i = 0; i < %1; i++; l = {l, l}); PrintLn(l)").arg(state.range(0)));
}

// The pane shows the first lines at once and takes in the rest while the window serves events.
void BM_ThousandLongLabels(benchmark::State& state)
{
    enterInFreshWindow(state, thousandLabels, longString);
}

// One of a thousand long labels changes, once all are shown.
void BM_ChangeOneOfThousandLongLabels(benchmark::State& state)
{
    CVexmarDlg dlg;
    enter(dlg, longString);
    enter(dlg, thousandLabels);
    auto* labelWin = dlg.findChild<QTextEdit*>(QStringLiteral("labelWin"));
    while (labelWin->document()->blockCount() < 1003)
        QCoreApplication::processEvents();
    int n = 0;
    for (auto _ : state)
        enter(dlg, QStringLiteral("l1500 = %1").arg(++n));
}

BENCHMARK(BM_SharedDoublings)->Arg(16)->Arg(20)->Arg(22)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TableResult)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PrintsWithoutLineEnd)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);
BENCHMARK(BM_PrintSharedDoublings)->Arg(20)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ThousandLongLabels)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_ChangeOneOfThousandLongLabels)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
