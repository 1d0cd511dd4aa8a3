#pragma once
// A script of the language compiled once and run on one evaluator, as a benchmark body.

#include "ArithParser.h"
#include "RPNStackEval.h"
#include "platform.h"

#include <benchmark/benchmark.h>

#include <sstream>

namespace vxbench {

// Runs text once per benchmark iteration, after setup has run once.
inline void runScript(benchmark::State& state, const char* setup, const char* text)
{
    Vexmar::platform::tuneAllocator(); // as the programs do
    Vexmar::CRPNStackEval ev;
    Vexmar::CArithParser parser;
    auto compile = [&](const char* source) {
        std::istringstream in(source);
        Vexmar::RPNStack_t program;
        parser.parse(&in, &program);
        return program;
    };
    Vexmar::RPNStack_t prepare = compile(setup);
    ev.eval(prepare, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
    Vexmar::RPNStack_t program = compile(text);
    for (auto _ : state) {
        Vexmar::DataObject result = ev.eval(program, Vexmar::CRPNStackEval::STOP_NEVER, nullptr);
        benchmark::DoNotOptimize(result);
    }
}

} // namespace vxbench
