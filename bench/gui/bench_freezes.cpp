// Inputs that once froze the window, each entered in a fresh window and timed until the window
// has shown its outcome: a list whose shared parts make it 2^n elements wide, a big Table, and
// many prints without a line end.

#include "CVexmarDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

void enterInFreshWindow(benchmark::State& state, const QString& input)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<CVexmarDlg>();
        auto* inputWin = dlg->findChild<QTextEdit*>(QStringLiteral("inputWin"));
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

BENCHMARK(BM_SharedDoublings)->Arg(16)->Arg(20)->Arg(22)->Arg(60)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_TableResult)->Arg(1000000)->Arg(10000000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);
BENCHMARK(BM_PrintsWithoutLineEnd)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(1);

} // namespace
