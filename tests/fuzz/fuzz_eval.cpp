// Evaluates its input line by line on one evaluator, as a front end does, with the system
// replaced by the stand-in of FuzzPlatform.h and with small limits on recursion, steps and
// memory. Besides what the sanitizers catch, it checks that the evaluator is at rest after
// every line (value stack empty, depth 0, the global scope alone), that nothing but the
// engine's errors and a refused allocation leaves an evaluation, and that a state saved at
// the end loads back unchanged.

#include "ArithParser.h"
#include "FuzzLimits.h"
#include "FuzzMemory.h"
#include "FuzzPlatform.h"
#include "RPNStackEval.h"

#include <algorithm>
#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <string_view>

using namespace Vexmar;

namespace {

// An input whose first line is LONG_RUN runs the lines after it with this budget instead:
// room to build a value 30,000 levels deep (l = {l, l} in a loop), deeper than a walk that
// recursed once per level could go on the native stack. Only inputs that ask for it take
// the time.
constexpr std::string_view LONG_RUN = "#long\n";
constexpr uint32_t LONG_STEP_BUDGET = 1 << 19;

// The front end's road for one line: parse, then evaluate.
DataObject evaluate(CArithParser& parser, CRPNStackEval& ev, const std::string& text)
{
    std::istringstream in(text);
    RPNStack_t program;
    parser.parse(&in, &program);
    return ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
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
    startLimits();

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
        capRecursionLimit();
        runTopLevel([&] { return evaluate(parser, ev, line); });
        checkAtRest(ev, line);
    }
    checkSaveAndLoad(ev);
    return 0;
}
