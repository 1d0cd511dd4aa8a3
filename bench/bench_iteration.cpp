// Cost of the iteration commands: one pass of the body per element.

#include "ArithParser.h"
#include "RPNStackEval.h"

#include <benchmark/benchmark.h>

#include <sstream>

static void BM_FoldOverTable(benchmark::State& state)
{
    Vexmar::CRPNStackEval ev;
    Vexmar::CArithParser parser;
    std::istringstream in("Fold(Table(100000, '#'), 0, '#1 + #2')");
    Vexmar::RPNStack_t program;
    parser.parse(&in, &program);
    for (auto _ : state) {
        Vexmar::DataObject result = ev.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
        benchmark::DoNotOptimize(result.number);
    }
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_FoldOverTable)->Unit(benchmark::kMillisecond);
