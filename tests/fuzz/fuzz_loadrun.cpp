// Loads its input as an evaluator state, then calls every user function it holds and
// applies every pure function its labels hold, each as a top-level input of its own, on the
// stand-in platform of FuzzPlatform.h and under the limits of FuzzLimits.h and FuzzMemory.h.
// A failed load, the engine's errors and a refused allocation are defined outcomes; a crash,
// a leak, another exception, or an evaluator not at rest after a run is a finding.

#include "DataObject.h"
#include "ErrBase.h"
#include "FuzzLimits.h"
#include "FuzzMemory.h"
#include "RPNStackEval.h"
#include "Token.h"

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <vector>

using namespace Vexmar;

namespace {

// Loads a state the way the file loader does; true when the stream held a whole one.
bool load(CRPNStackEval& ev, std::istream& in)
{
    try {
        return ev.tryDeserialize(in);
    } catch (const std::ios_base::failure&) {
    } catch (const ErrBase&) {
    } catch (const std::bad_alloc&) {
    }
    return false;
}

Token literal(DataObject value)
{
    Token t(VALUE, 0);
    t.value = std::move(value);
    return t;
}

// The arguments of a run: the numbers 1, 2, ... or the lists {1, "s"}, {2, "s"}, ...
DataObject argument(size_t i, bool asList)
{
    DataObject n = DataObject::makeNumber(double(i));
    if (!asList)
        return n;
    DataObject list(DataObject::LIST);
    list.getPtrListValue()->push_back(std::move(n));
    list.getPtrListValue()->push_back(DataObject("s", DataObject::STRING));
    return list;
}

// The arguments and then the token that takes them.
RPNStack_t withArguments(RPNStack_t program, size_t n, bool asLists, Token taker)
{
    for (size_t i = 1; i <= n; ++i)
        program.push_back(literal(argument(i, asLists)));
    taker.count = static_cast<int32_t>(n);
    program.push_back(std::move(taker));
    program.push_back(Token(END, END_POS));
    return program;
}

// name(...), with as many arguments as the function has parameters.
RPNStack_t callOf(const FuncObject& f, bool asLists)
{
    Token call(FUNCCALL, 1);
    call.text = f.name;
    return withArguments({}, f.params.size(), asLists, std::move(call));
}

// p @ (...): binds "#", "#1" and "#2".
RPNStack_t applicationOf(const DataObject& p, bool asLists)
{
    RPNStack_t program;
    program.push_back(literal(p));
    return withArguments(std::move(program), 2, asLists, Token('@', 1));
}

// Every pure function among the global labels, in lists at any depth too.
std::vector<DataObject> pureFunctions(const LabelMap& labels)
{
    std::vector<DataObject> found, open;
    for (const auto& entry : labels)
        open.push_back(entry.second);
    while (!open.empty()) {
        const DataObject v = std::move(open.back());
        open.pop_back();
        if (v.did == DataObject::PUREFUNC)
            found.push_back(v);
        else if (v.did == DataObject::LIST)
            open.insert(open.end(), v.getPtrListValue()->begin(), v.getPtrListValue()->end());
    }
    return found;
}

void run(CRPNStackEval& ev, RPNStack_t& program)
{
    capRecursionLimit();
    runTopLevel([&] { return ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr); });
    checkAtRest(ev, "a run of what the state holds");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    startLimits();
    // Outside the budget: the input is the stream, not what it asks for.
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    in.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
    MemoryBudget memory(BLOCK_LIMIT, MEMORY_BUDGET);
    CRPNStackEval ev;
    if (!load(ev, in))
        return 0;

    // Taken before the first run: a run may redefine or clear what was loaded. Each runs
    // once with numbers and once with lists.
    std::vector<RPNStack_t> programs;
    try {
        for (const bool asLists : {false, true}) {
            for (const auto& entry : ev.userFunctions)
                programs.push_back(callOf(*entry.second, asLists));
            for (const DataObject& p : pureFunctions(ev.globalLabels))
                programs.push_back(applicationOf(p, asLists));
        }
    } catch (const std::bad_alloc&) {
        return 0;
    }

    StepBudget steps(ev, STEP_BUDGET);
    ev.callback = &steps;
    for (RPNStack_t& program : programs)
        run(ev, program);
    return 0;
}
