#include "FuzzLimits.h"

#include "ArithParser.h"
#include "ErrBase.h"
#include "FuzzPlatform.h"
#include "RPNStackEval.h"
#include "math1.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

using namespace Vexmar;

StepBudget::StepBudget(CRPNStackEval& ev, uint32_t steps) : ev(ev), calls(steps / CRPNStackEval::CALLBACK_INTERVAL)
{
}

void StepBudget::processEvents()
{
    if (calls > 0)
        --calls;
    else
        ev.breakRequested = true;
}

namespace {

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
        std::istringstream in("1");
        RPNStack_t program;
        parser.parse(&in, &program);
        try {
            ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
        } catch (const ErrBreakSig&) {
            return;
        }
    }
}

} // namespace

void startLimits()
{
    CRPNStackEval::SetRecursionLimit(RECURSION_LIMIT);
    alignStepCounter();
    platform::resetStandIn();
    math::rand_state = 1;
}

void capRecursionLimit()
{
    CRPNStackEval::SetRecursionLimit(std::min(CRPNStackEval::recursion_limit, RECURSION_LIMIT));
}

void check(bool ok, const char* what, std::string_view after)
{
    if (ok)
        return;
    std::fprintf(stderr, "%s after: %.*s\n", what, int(after.size()), after.data());
    std::abort();
}

void checkAtRest(const CRPNStackEval& ev, std::string_view after)
{
    check(ev.stack.empty(), "values left on the stack", after);
    check(CRPNStackEval::recursionDepth() == 0, "recursion depth not 0", after);
    check(ev.scopes.size() == 1, "scopes left open", after);
}
