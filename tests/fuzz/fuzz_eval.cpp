// Evaluates its input line by line on one evaluator, as a front end does, with the system
// replaced by the stand-in of FuzzPlatform.h and with small limits on recursion, steps and
// memory. Besides what the sanitizers catch, it checks that the evaluator is at rest after
// every line (value stack empty, depth 0, the global scope alone), that nothing but the
// engine's errors and a refused allocation leaves an evaluation, and that a state saved at
// the end loads back unchanged.

#include "ArithParser.h"
#include "DataObject.h"
#include "ErrBase.h"
#include "FuzzMemory.h"
#include "FuzzPlatform.h"
#include "RPNStackEval.h"
#include "math1.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

using namespace Vexmar;

namespace {

// Small, so that endless recursion ends soon. SetRecursionLimit may lower it for the lines
// after it (to 0, where every line fails at its start), and raise it only for its own line,
// where the native stack guard still has to hold.
constexpr int RECURSION_LIMIT = 32;
// Evaluation steps of all lines together; after them every step that reaches the call-back
// takes a break, so an endless loop costs a few milliseconds.
constexpr uint32_t STEP_BUDGET = 1 << 15;
// An input whose first line is LONG_RUN runs the lines after it with this budget instead:
// room to build a value 30,000 levels deep (l = {l, l} in a loop), deeper than a walk that
// recursed once per level could go on the native stack. Only inputs that ask for it take
// the time.
constexpr std::string_view LONG_RUN = "#long\n";
constexpr uint32_t LONG_STEP_BUDGET = 1 << 19;
// Blocks of up to 1 MB, 256 MB in all: past what Table reserves for a huge range (it then
// grows as it goes), and well within the -rss_limit_mb of fuzz_eval.options.
constexpr size_t BLOCK_LIMIT = 1 << 20;
constexpr size_t MEMORY_BUDGET = size_t(256) << 20;

void check(bool ok, const char* what, std::string_view line)
{
    if (ok)
        return;
    std::fprintf(stderr, "fuzz_eval: %s after the line: %.*s\n", what, int(line.size()), line.data());
    std::abort();
}

// Counts the evaluation steps through the call-back and asks for a break once they are
// spent. Print's output goes nowhere, as the base class leaves it.
class StepBudget : public Callback {
public:
    StepBudget(CRPNStackEval& ev, uint32_t steps) : ev(ev), calls(steps / CRPNStackEval::CALLBACK_INTERVAL) {}
    void processEvents() override
    {
        if (calls > 0)
            --calls;
        else
            ev.breakRequested = true;
    }

private:
    CRPNStackEval& ev;
    uint32_t calls;
};

DataObject evaluate(CArithParser& parser, CRPNStackEval& ev, const std::string& text)
{
    std::istringstream in(text);
    RPNStack_t program;
    parser.parse(&in, &program);
    return ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
}

// The process-wide step counter calls the host once every CALLBACK_INTERVAL steps, counted
// over everything that ran before. Breaking at once, one two-step program at a time, brings
// it to a multiple of the interval, so the budget ends on the same step in every run.
void alignStepCounter()
{
    CRPNStackEval ev;
    StepBudget breakNow(ev, 0);
    ev.callback = &breakNow;
    CArithParser parser;
    for (;;) {
        try {
            evaluate(parser, ev, "1");
        } catch (const ErrBreakSig&) {
            return;
        }
    }
}

// The front end's road for one line: parse, evaluate, show the result.
void runLine(CArithParser& parser, CRPNStackEval& ev, const std::string& line)
{
    try {
        (void)evaluate(parser, ev, line).formattedString(1);
    } catch (ErrBase& e) {
        (void)e.GetErrorMessage();
    } catch (const ErrMathInternal&) {
        // A top-level evaluation hands this out when the recursion limit is 0 or below.
    } catch (const std::bad_alloc&) {
        // The memory budget is spent.
    }
}

// A state the evaluator saves as complete must load, and load as it was saved.
void checkSaveAndLoad(const CRPNStackEval& ev)
{
    platform::resetStandIn(); // room for the file
    try {
        if (!ev.serialize("state"))
            return;
        CRPNStackEval back;
        check(back.deserialize("state"), "a saved state does not load", "(end)");
        std::ostringstream saved, loaded;
        ev.trySerialize(saved);
        back.trySerialize(loaded);
        check(saved.str() == loaded.str(), "a state loads other than it was saved", "(end)");
    } catch (const ErrBase&) {
        // A label holds a value without a stored form (empty, a message).
    } catch (const std::bad_alloc&) {
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    CRPNStackEval::SetRecursionLimit(RECURSION_LIMIT);
    alignStepCounter();
    platform::resetStandIn();
    math::rand_state = 1;

    std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool longRun = text.starts_with(LONG_RUN);
    if (longRun)
        text.remove_prefix(LONG_RUN.size());

    MemoryBudget memory(BLOCK_LIMIT, MEMORY_BUDGET);
    CRPNStackEval ev;
    StepBudget steps(ev, longRun ? LONG_STEP_BUDGET : STEP_BUDGET);
    ev.callback = &steps;
    CArithParser parser;

    for (size_t start = 0; start <= text.size();) {
        const size_t end = std::min(text.find('\n', start), text.size());
        const std::string line(text.substr(start, end - start));
        start = end + 1;
        CRPNStackEval::SetRecursionLimit(std::min(CRPNStackEval::recursion_limit, RECURSION_LIMIT));
        runLine(parser, ev, line);
        check(ev.stack.empty(), "values left on the stack", line);
        check(CRPNStackEval::recursionDepth() == 0, "recursion depth not 0", line);
        check(ev.scopes.size() == 1, "scopes left open", line);
    }
    checkSaveAndLoad(ev);
    return 0;
}
