// Feeds arbitrary bytes to the state reader. A short read (std::ios_base::failure) and an
// engine error (ErrBase) are defined outcomes; a crash, a leak, a large allocation, a failed
// load that changed the evaluator, or a loaded state that does not store and load back to
// the same bytes is a finding.

#include "DataObject.h"
#include "ErrBase.h"
#include "RPNStackEval.h"

#include <cstddef>
#include <cstdint>
#include <sstream>
#include <string>

namespace {

std::string stateOf(const Vexmar::CRPNStackEval& ev)
{
    std::ostringstream out;
    ev.trySerialize(out);
    return out.str();
}

// Loads bytes the way the file loader does; true when the stream held a whole state.
bool load(Vexmar::CRPNStackEval& ev, const std::string& bytes)
{
    std::istringstream in(bytes);
    in.exceptions(std::ios::badbit | std::ios::eofbit | std::ios::failbit);
    try {
        return ev.tryDeserialize(in);
    } catch (const std::ios_base::failure&) {
    } catch (const Vexmar::ErrBase&) {
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Vexmar::CRPNStackEval ev;
    ev.outIndex = 7;
    ev.globalLabels["keep"] = Vexmar::DataObject::makeNumber(1);
    const std::string before = stateOf(ev);

    if (!load(ev, bytes)) {
        if (stateOf(ev) != before)
            __builtin_trap();
        return 0;
    }

    // What was loaded must store and load back unchanged.
    const std::string once = stateOf(ev);
    Vexmar::CRPNStackEval again;
    if (!load(again, once) || stateOf(again) != once)
        __builtin_trap();
    return 0;
}
