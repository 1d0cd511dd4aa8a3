// Copying values (every label read and every command argument that is kept copies) and
// their text, which every shown result and every printed list is made of.

#include "Values.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

// A list of 100 lists, each of 10 numbers and a string.
Vexmar::DataObject nestedList()
{
    Vexmar::DataObject outer(Vexmar::DataObject::LIST);
    for (int i = 0; i < 100; ++i) {
        Vexmar::DataObject inner = vxtest::list({vxtest::str("element")});
        for (int k = 0; k < 10; ++k)
            inner.getPtrListValue()->push_back(vxtest::num(i * 10 + k));
        outer.getPtrListValue()->push_back(std::move(inner));
    }
    return outer;
}

void BM_CopyNestedList(benchmark::State& state)
{
    const Vexmar::DataObject source = nestedList();
    for (auto _ : state) {
        Vexmar::DataObject copy(source);
        benchmark::DoNotOptimize(copy.compound);
    }
    state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_CopyNestedList);

void BM_TextOfNestedList(benchmark::State& state)
{
    const Vexmar::DataObject source = nestedList();
    for (auto _ : state) {
        std::string text = source.formattedString(1);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * 1200);
}
BENCHMARK(BM_TextOfNestedList);

// Strings alone: the text is made of the elements' bytes, quotes and separators.
void BM_TextOfStringList(benchmark::State& state)
{
    Vexmar::DataObject source(Vexmar::DataObject::LIST);
    for (int i = 0; i < 1000; ++i)
        source.getPtrListValue()->push_back(vxtest::str("a short element"));
    for (auto _ : state) {
        std::string text = source.formattedString(1);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
BENCHMARK(BM_TextOfStringList);

} // namespace
