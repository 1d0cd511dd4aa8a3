// Cost of the iteration commands: one pass of the body per element.

#include "Script.h"

namespace {

void BM_FoldOverTable(benchmark::State& state)
{
    vxbench::runScript(state, "0", "Fold(Table(100000, '#'), 0, '#1 + #2')");
    state.SetItemsProcessed(state.iterations() * 200000);
}
BENCHMARK(BM_FoldOverTable)->Unit(benchmark::kMillisecond);

} // namespace
