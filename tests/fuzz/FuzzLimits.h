#pragma once
// The limits under which a fuzz target runs the evaluator, so that endless recursion, loops
// and growth end soon, and on the same step in every run. Each input starts with
// startLimits(); the memory budget of FuzzMemory.h bounds what it allocates.

#include "Callback.h"
#include "DataObject.h"
#include "ErrBase.h"

#include <cstddef>
#include <cstdint>
#include <new>
#include <string_view>

namespace Vexmar {
class CRPNStackEval;
}

// Small, so that endless recursion ends soon. SetRecursionLimit may lower it for the runs
// after it, and raise it only for its own run, where the native stack guard still has to hold.
constexpr int RECURSION_LIMIT = 32;
// Evaluation steps of all runs of an input together; after them every step that reaches
// the call-back takes a break, so an endless loop costs a few milliseconds.
constexpr uint32_t STEP_BUDGET = 1 << 15;
// Blocks of up to 1 MB, 256 MB in all: past what Table reserves for a huge range (it then
// grows as it goes), and well within the -rss_limit_mb of the targets' options.
constexpr size_t BLOCK_LIMIT = 1 << 20;
constexpr size_t MEMORY_BUDGET = size_t(256) << 20;

// Counts the evaluation steps through the call-back and asks for a break once they are
// spent. Print's output goes nowhere, as the base class leaves it.
class StepBudget : public Vexmar::Callback {
public:
    StepBudget(Vexmar::CRPNStackEval& ev, uint32_t steps);
    void processEvents() override;

private:
    Vexmar::CRPNStackEval& ev;
    uint32_t calls;
};

// The recursion limit, the step counter, the stand-in platform and the random generator as
// every input finds them.
void startLimits();

// Before each run: a limit that an earlier run raised goes back to RECURSION_LIMIT.
void capRecursionLimit();

// Runs one top-level input as a front end does and shows its result. The engine's errors and
// a refused allocation are defined outcomes.
template <class Evaluate> void runTopLevel(Evaluate evaluate)
{
    try {
        (void)evaluate().formattedString(1);
    } catch (Vexmar::ErrBase& e) {
        (void)e.GetErrorMessage();
    } catch (const Vexmar::ErrMathInternal&) {
        // A top-level evaluation hands this out when the recursion limit is 0 or below.
    } catch (const std::bad_alloc&) {
        // The memory budget is spent.
    }
}

// Aborts with what is wrong unless the evaluator is at rest after a run: the value stack
// empty, the depth 0, the global scope alone.
void checkAtRest(const Vexmar::CRPNStackEval& ev, std::string_view after);

// Aborts with the message when ok is false.
void check(bool ok, const char* what, std::string_view after);
