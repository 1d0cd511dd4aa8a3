// Compiling a token list to flat code, for statements nested 64 to 2048 levels deep (an "if"
// inside the condition of the next, each with "||" and "&&"): the time must grow linearly
// with the nesting, as each construct's parts are found by their markers once.

#include "ArithParser.h"
#include "Compiler.h"
#include "Symbols.h"

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

using namespace Vexmar;

namespace {

void compileNested(benchmark::State& state)
{
    // Three levels per nesting level of the parser.
    const auto levels = static_cast<int>(state.range(0));
    std::string text;
    for (int i = 0; i < levels / 3; ++i)
        text += "a || b && if(";
    text += "1";
    for (int i = 0; i < levels / 3; ++i)
        text += "; 1)";
    std::istringstream in(text);
    RPNStack_t program;
    CArithParser().parse(&in, &program);
    SymbolTable symbols;
    for (auto _ : state)
        benchmark::DoNotOptimize(compileRun(1, symbols, program, nullptr, 0xFFFFFFFFu));
    state.SetComplexityN(state.range(0));
}
BENCHMARK(compileNested)->RangeMultiplier(2)->Range(64, 2048)->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);

} // namespace
