// Number to text: every result and every printed list element goes through it.

#include "DataObject.h"

#include <benchmark/benchmark.h>

#include <string>

using namespace Vexmar;

namespace {

// Values of varied magnitude so the digit generation is not always the same.
const double SAMPLES[] = {0.1 + 0.2, 1.0 / 3.0, 1e20, -1.5e-7, 42.0, 123456789.125, 6.02214076e23, -0.0};
constexpr size_t SAMPLE_COUNT = sizeof SAMPLES / sizeof SAMPLES[0];

void formatWith(benchmark::State& state, const std::string& format)
{
    const std::string saved = DataObject::format_number;
    DataObject::format_number = format;
    DataObject values[SAMPLE_COUNT];
    for (size_t i = 0; i < SAMPLE_COUNT; ++i)
        values[i] = DataObject::makeNumber(SAMPLES[i]);
    size_t i = 0;
    for (auto _ : state) {
        std::string text = values[i].formattedString(0);
        benchmark::DoNotOptimize(text);
        i = (i + 1) % SAMPLE_COUNT;
    }
    DataObject::format_number = saved;
}

void BM_FormatStandard(benchmark::State& state) { formatWith(state, DataObject::STD_FORMAT); }
BENCHMARK(BM_FormatStandard);

void BM_FormatHex(benchmark::State& state) { formatWith(state, "0x%x"); }
BENCHMARK(BM_FormatHex);

} // namespace
