// Storing a result when memory runs out: every allocation of an input fails in turn, one
// run each, and a run that ends in std::bad_alloc must leave the result list "outl", the
// last result "out" and the result index as they were.

#include "EvalHelper.h"
#include "FuzzMemory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <new>
#include <sstream>
#include <string>
#include <vector>

using namespace Vexmar;

namespace {

std::string stateOf(const CRPNStackEval& ev)
{
    std::ostringstream out;
    ev.trySerialize(out);
    return out.str();
}

struct StoreCase {
    const char* what;
    std::vector<const char*> before;
    const char* input;
    int index;       // the result index once the input is stored
    const char* outl; // and the result list
};

} // namespace

TEST(ResultStore, FailedStoreChangesNothing)
{
    const StoreCase rows[] = {
        {"first result", {}, "7", 0, "{7}"},
        {"appended, the list grows", {"1"}, "7", 1, "{1, 7}"},
        {"appended to a longer list", {"1", "2", "3", "4"}, "\"s\"", 4, "{1, 2, 3, 4, \"s\"}"},
        // A loop's value is a message, which is not stored: what the loop did to the list
        // holds until the input.
        {"appended to a shared list", {"1", "2", "for(keep = outl; 0; 0; 0)"}, "{7}", 2, "{1, 2, {7}}"},
        {"changed list starts again", {"1", "2", "for(outl = 5; 0; 0; 0)"}, "7", 0, "{7}"},
        {"list of another length", {"1", "2", "for(outl = {1}; 0; 0; 0)"}, "7", 0, "{7}"},
    };
    for (const StoreCase& row : rows) {
        int failures = 0;
        for (size_t budget = 0;; ++budget) {
            vxtest::Session s;
            for (const char* text : row.before)
                s.run(text);
            const std::string before = stateOf(s.ev);
            std::istringstream text(row.input);
            RPNStack_t program;
            CArithParser().parse(&text, &program);

            bool failed = false;
            try {
                MemoryBudget memory(SIZE_MAX, budget);
                s.ev.eval(program, CRPNStackEval::STOP_NEVER, nullptr);
            } catch (const std::bad_alloc&) {
                failed = true;
            }
            if (failed) {
                ++failures;
                if (stateOf(s.ev) == before)
                    continue;
                ADD_FAILURE() << row.what << ": changed by a store that failed past byte " << budget;
                break;
            }
            EXPECT_GT(failures, 0) << row.what;
            EXPECT_EQ(s.ev.outIndex, row.index) << row.what;
            EXPECT_EQ(s.run("outl"), row.outl) << row.what;
            break;
        }
    }
}
