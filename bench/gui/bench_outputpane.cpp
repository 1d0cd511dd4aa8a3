// The output pane under a start-up script that prints many lines: the time per line must stay
// flat as the line count grows, also past the lines the pane keeps.

#include "CVexmarDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

namespace {

void BM_StartupScriptPrints(benchmark::State& state)
{
    const auto lines = state.range(0);
    QTemporaryDir work;
    QFile script(work.filePath(QStringLiteral("autoload.vx")));
    if (!script.open(QIODevice::WriteOnly))
        qFatal("cannot write the start-up script");
    script.write(QStringLiteral("for(i = 0; i < %1; i++; PrintLn(i))\n").arg(lines).toLatin1());
    script.close();
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    for (auto _ : state) {
        CVexmarDlg dlg; // runs the script before it returns
        benchmark::DoNotOptimize(&dlg);
    }
    QDir::setCurrent(previous);
    state.SetComplexityN(lines);
    state.counters["per_line"] =
        benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_StartupScriptPrints)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(30000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Complexity(benchmark::oN);

} // namespace

int main(int argc, char* argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // The window reads its settings file; keep the user's out of the measurement.
    QTemporaryDir settings;
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, settings.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
