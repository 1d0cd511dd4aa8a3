// Parsing a generated script of 64 KB to 1 MB, from a string stream and from a binary file
// stream (as Load reads scripts): the time must grow linearly with the size.

#include "ArithParser.h"
#include "ErrBase.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

using namespace Vexmar;

namespace {

// Lines of a typical script, with every kind of token and construct; numbered so that the
// names differ.
std::string makeScript(size_t bytes)
{
    static const char* const lines[] = {
        "// line comment %d\n",
        "f%d(x, y) = x * y + (u8)(x << 2) - 0x1F;\n",
        "l%d = {1, 2.5e3, \"text\\t%d\", {x, y}, .5};\n",
        "for(i = 0; i < 10; ++i; s += l[i %% 4] ** 2);\n",
        "if(a && b || c; '#1 * 2' @ (%d); ::g(i, -i));\n",
        "while(n > 0; n--, v[n, 1] <<= 1);\n",
        "/* block comment %d */ r = (string) (a != b) + \"%d\";\n",
    };
    std::string script;
    char line[128];
    for (int i = 0; script.size() < bytes; ++i) {
        std::snprintf(line, sizeof line, lines[i % std::size(lines)], i, i);
        script += line;
    }
    return script;
}

void parseFrom(benchmark::State& state, std::istream& in)
{
    RPNStack_t program;
    CArithParser parser;
    try {
        benchmark::DoNotOptimize(parser.parse(&in, &program));
    } catch (ErrBase& e) {
        state.SkipWithError(e.GetErrorMessage());
    }
}

void parseString(benchmark::State& state)
{
    const std::string script = makeScript(static_cast<size_t>(state.range(0)));
    // One stream, rewound: a fresh copy of the text per run would measure the allocator.
    std::istringstream in(script);
    for (auto _ : state) {
        in.clear();
        in.seekg(0);
        parseFrom(state, in);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
    state.SetComplexityN(static_cast<int64_t>(script.size()));
}

void parseFile(benchmark::State& state)
{
    const std::string script = makeScript(static_cast<size_t>(state.range(0)));
    const auto path = std::filesystem::temp_directory_path() / "vexmar_bench_parse.vx";
    std::ofstream(path, std::ios::binary) << script;
    for (auto _ : state) {
        std::ifstream in(path, std::ios::binary);
        parseFrom(state, in);
    }
    std::filesystem::remove(path);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * script.size()));
    state.SetComplexityN(static_cast<int64_t>(script.size()));
}

} // namespace

BENCHMARK(parseString)->RangeMultiplier(2)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
BENCHMARK(parseFile)->RangeMultiplier(2)->Range(64 << 10, 1 << 20)->Unit(benchmark::kMillisecond)->Complexity(benchmark::oN);
