// Building a list by repeated PushBack through the language: each call copies the list once.

#include "ArithParser.h"
#include "RPNStackEval.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace {

void BM_PushBackLoop(benchmark::State& state)
{
    Vexmar::CRPNStackEval ev;
    Vexmar::CArithParser parser;
    // Ends with the size, so the result list grows by a number per run, not by the whole list.
    std::istringstream in("l = {}; for(i = 0; i < 10000; i++; l = PushBack(l, i)); Size(l)");
    Vexmar::RPNStack_t program;
    parser.parse(&in, &program);
    for (auto _ : state) {
        Vexmar::DataObject size = ev.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
        if (size.did != Vexmar::DataObject::NUMBER || size.number != 10000)
            state.SkipWithError("unexpected result");
        benchmark::DoNotOptimize(size);
    }
}
BENCHMARK(BM_PushBackLoop)->Unit(benchmark::kMillisecond);

} // namespace
