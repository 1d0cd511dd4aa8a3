#pragma once
// The step from a token list to flat code.

#include "Code.h"

#include <memory>

namespace Vexmar {

class SymbolTable;

// Compiles the run that eval makes over list, naming the symbols of the evaluator owner: from start (the first token when null) to the
// end of the list when stop is CRPNStackEval::STOP_NEVER, else to the first marker of level
// stop. Each construct's parts are found by its markers once, here, instead of at every run.
// A construct whose markers are missing or out of place, or that nests deeper than a parse
// can, and a run without tokens (lists that the parser did not make) compile the whole run to
// MISSING. Where the
// native stack runs short, compiling throws the recursion error as a run would.
std::unique_ptr<Code> compileRun(uint64_t owner, SymbolTable& symbols, RPNStack_t& list,
                                 RPNStack_t::iterator* start, uint32_t stop);

} // namespace Vexmar
