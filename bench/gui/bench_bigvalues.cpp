// Big values and long input lines in the window, driven offscreen as a user would: each step
// ends once the window has shown its outcome. Time per step grows at most linearly with the
// value or the line, and an input after a big value costs what it costs without one.

#include "CVexmarDlg.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <memory>

namespace {

QTextEdit* inputOf(CVexmarDlg& dlg) { return dlg.findChild<QTextEdit*>(QStringLiteral("inputWin")); }

// Lets the window lay out and paint what it was given.
void settle(CVexmarDlg& dlg)
{
    QCoreApplication::processEvents();
    dlg.repaint();
}

void enter(CVexmarDlg& dlg, const QString& text)
{
    inputOf(dlg)->setPlainText(text);
    QTest::keyClick(inputOf(dlg), Qt::Key_Return);
    settle(dlg);
}

QString bigList(int64_t elements) { return QStringLiteral("z = Table(%1, '#')").arg(elements); }

// A pasted line, WriteData("m", {1+1+...+1}), about `length` characters long. Without a blank
// it is the hardest case for a wrapped pane.
QString longLine(int64_t length)
{
    QString line = QStringLiteral("WriteData(\"m\", {1");
    while (line.size() + 4 <= length)
        line += QStringLiteral("+1");
    return line + QStringLiteral("})");
}

// The input line holding a long line, its cursor at the end.
QTextEdit* holdLongLine(CVexmarDlg& dlg, int64_t length)
{
    QTextEdit* input = inputOf(dlg);
    input->setPlainText(longLine(length));
    input->moveCursor(QTextCursor::End);
    settle(dlg);
    return input;
}

// Every step in a working directory of its own: WriteData leaves a file there.
struct Workplace {
    QTemporaryDir dir;
    QString previous = QDir::currentPath();
    Workplace() { QDir::setCurrent(dir.path()); }
    ~Workplace() { QDir::setCurrent(previous); }
};

void perElement(benchmark::State& state)
{
    state.SetComplexityN(state.range(0));
}

// The result of Table(n, '#') shown in the output and label panes of a fresh window.
void BM_BigResult(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<CVexmarDlg>();
        settle(*dlg);
        state.ResumeTiming();
        enter(*dlg, bigList(state.range(0)));
        state.PauseTiming();
        dlg.reset();
        state.ResumeTiming();
    }
    perElement(state);
}

// A small input while the big list stays in a label: must not depend on the list's size.
void BM_InputAfterBigResult(benchmark::State& state)
{
    CVexmarDlg dlg;
    enter(dlg, bigList(state.range(0)));
    for (auto _ : state)
        enter(dlg, QStringLiteral("4+4"));
    perElement(state);
}

// One key typed into a long line and taken back again.
void BM_TypeInLongLine(benchmark::State& state)
{
    CVexmarDlg dlg;
    QTextEdit* input = holdLongLine(dlg, state.range(0));
    for (auto _ : state) {
        QTest::keyClick(input, Qt::Key_1);
        settle(dlg);
        QTest::keyClick(input, Qt::Key_Backspace);
        settle(dlg);
    }
    perElement(state);
}

// A long line pasted into the empty input line.
void BM_PasteLongLine(benchmark::State& state)
{
    CVexmarDlg dlg;
    QTextEdit* input = inputOf(dlg);
    QGuiApplication::clipboard()->setText(longLine(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        input->clear();
        settle(dlg);
        state.ResumeTiming();
        QTest::keyClick(input, Qt::Key_V, Qt::ControlModifier);
        settle(dlg);
    }
    perElement(state);
}

// Return on a long line in a fresh window: its echo, the evaluation and the emptied line.
void BM_EvaluateLongLine(benchmark::State& state)
{
    Workplace work;
    const QString line = longLine(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto dlg = std::make_unique<CVexmarDlg>();
        inputOf(*dlg)->setPlainText(line);
        settle(*dlg);
        state.ResumeTiming();
        QTest::keyClick(inputOf(*dlg), Qt::Key_Return);
        settle(*dlg);
        state.PauseTiming();
        dlg.reset();
        state.ResumeTiming();
    }
    perElement(state);
}

// What a blinking cursor costs while a long line only sits in the input line.
void BM_PaintLongLine(benchmark::State& state)
{
    CVexmarDlg dlg;
    QTextEdit* input = holdLongLine(dlg, state.range(0));
    for (auto _ : state)
        input->viewport()->repaint();
    perElement(state);
}

void elements(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->UseRealTime();
}

void characters(benchmark::internal::Benchmark* b)
{
    b->Arg(10000)->Arg(25000)->Arg(50000)->Arg(100000)->Arg(200000);
    b->Unit(benchmark::kMillisecond)->UseRealTime()->Complexity(benchmark::oN);
}

BENCHMARK(BM_BigResult)->Apply(elements)->Complexity(benchmark::oN);
BENCHMARK(BM_InputAfterBigResult)->Apply(elements)->Complexity(benchmark::o1);
BENCHMARK(BM_TypeInLongLine)->Apply(characters);
BENCHMARK(BM_PasteLongLine)->Apply(characters);
BENCHMARK(BM_EvaluateLongLine)->Apply(characters);
BENCHMARK(BM_PaintLongLine)->Apply(characters);

} // namespace
