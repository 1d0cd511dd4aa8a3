// Building a list by repeated PushBack through the language: each call copies the list once.

#include "Script.h"

namespace {

void BM_PushBackLoop(benchmark::State& state)
{
    // Ends with the size, so the result list grows by a number per run, not by the whole list.
    vxbench::runScript(state, "0", "l = {}; for(i = 0; i < 10000; i++; l = PushBack(l, i)); Size(l)");
}
BENCHMARK(BM_PushBackLoop)->Unit(benchmark::kMillisecond);

} // namespace
