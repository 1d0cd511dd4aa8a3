#include "FuzzLimits.h"

#include "ArithParser.h"
#include "ErrBase.h"
#include "FuzzPlatform.h"
#include "RPNStackEval.h"
#include "math1.h"

#include <algorithm>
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
