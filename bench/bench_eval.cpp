// The evaluator's hot paths: a numeric loop, recursive user-function calls, string appends.

#include "Script.h"

namespace {

void BM_Loop(benchmark::State& state)
{
    vxbench::runScript(state, "0", "s = 0; for(i = 1; i <= 1000000; i++; s += fmod(i * i, 7)); s");
}
BENCHMARK(BM_Loop)->Unit(benchmark::kMillisecond);

void BM_Fib(benchmark::State& state)
{
    vxbench::runScript(state, "fib(n) = if(n < 2; n; fib(n - 1) + fib(n - 2))", "fib(24)");
}
BENCHMARK(BM_Fib)->Unit(benchmark::kMillisecond);

void BM_StringAppends(benchmark::State& state)
{
    vxbench::runScript(state, "0", "s = \"\"; for(i = 0; i < 20000; i++; s += \"x\"); Size(s)");
}
BENCHMARK(BM_StringAppends)->Unit(benchmark::kMillisecond);

} // namespace
